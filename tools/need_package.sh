#!/bin/sh
# Makes sure a Debian package the build needs is there:
#   tools/need_package.sh FILE PACKAGE WHAT
# does nothing when FILE exists; otherwise installs PACKAGE with apt-get,
# saying so, where this user may (root, or sudo without a password), and
# else stops with the one command to run.  WHAT says what needs it.
file=$1 package=$2 what=$3
[ -e "$file" ] && exit 0
if [ "$(id -u)" = 0 ]; then
    sudo=
elif command -v sudo > /dev/null 2>&1 && sudo -n true 2> /dev/null; then
    sudo=sudo
else
    echo "$what needs $package, which is not installed; install it with: sudo apt-get install $package" >&2
    exit 1
fi
if ! command -v apt-get > /dev/null 2>&1; then
    echo "$what needs $package (its $file), and this system has no apt-get: install it with the system's package manager" >&2
    exit 1
fi
echo "installing $package with apt-get: $what needs it"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get install -y -q --no-install-recommends "$package" > /dev/null 2>&1 ||
    { $sudo apt-get update -q > /dev/null 2>&1 && $sudo apt-get install -y -q --no-install-recommends "$package" > /dev/null 2>&1; } ||
    { echo "apt-get could not install $package; install it with: sudo apt-get install $package" >&2; exit 1; }
