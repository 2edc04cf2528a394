#!/usr/bin/env bash
# The Debian package installed, used and removed, as a user would: apt-get
# installs it with what it depends on; each program runs from /usr/bin; a
# firmware project builds against the package's CMake files; apt-get
# removes it, and no file it installed is left.  Needs root.
#
#   tests/package/test.sh PACKAGE.deb MAKE_WAVE WORK_DIR
set -euo pipefail
deb=$(cd "$(dirname "$1")" && pwd)/$(basename "$1") make_wave=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
if dpkg-query -W -f '${Status}' kestrel 2> /dev/null | grep -q "ok installed"; then
    echo "kestrel is installed already: remove it first (apt-get remove kestrel)" >&2
    exit 1
fi
rm -rf "$work"
mkdir -p "$work"
cd "$work"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" > install.log 2>&1 || { cat install.log; exit 1; }
dpkg -L kestrel > installed.txt
echo "package: installed $(wc -l < installed.txt) paths"

for program in kestrel kestrel-expand kestrel-bank; do
    [ "$(command -v "$program")" = "/usr/bin/$program" ]
    "/usr/bin/$program" --version | head -1
done
"$make_wave" -d 0.25 -f 500 tone.wav
/usr/bin/kestrel tone.wav > /dev/null
/usr/bin/kestrel-expand tone.bin
/usr/bin/kestrel-bank -q -r 8000 -o bank.c tone.wav
test "$(stat -c %s tone.bin)" -eq 2000
test "$(stat -c %s tone.bin.wav)" -eq $((44 + 2 * 2000))
grep -q "bank_tone_codes\[2000\]" bank.c
man -w kestrel-bank > /dev/null 2>&1 || [ ! -x /usr/bin/man ]
echo "package: the programs convert, expand and bank from /usr/bin"

# find_package(Kestrel) from /usr, as a firmware project finds it: with no
# hint, for the desk and cross-compiled for the Cortex-M3.
"$here/../bank-consumer/test.sh" /usr "$make_wave" "$work/consumer" | sed 's/^/  /'

# A toolchain file that confines the search to its root (as many do: a
# root path, the package mode ONLY), from the installed kit: the package
# of host programs is found with NO_CMAKE_FIND_ROOT_PATH, at
# /usr/share/cmake/Kestrel, its kits where it says.
mkdir confined
cat > confined/toolchain.cmake << 'EOF'
include(/usr/share/kestrel/device/arm-none-eabi.cmake)
set(CMAKE_FIND_ROOT_PATH /usr/arm-none-eabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
cat > confined/CMakeLists.txt << 'EOF'
cmake_minimum_required(VERSION 3.20)
project(confined C)
find_package(Kestrel 1.03 REQUIRED NO_CMAKE_FIND_ROOT_PATH)
if(NOT Kestrel_DIR STREQUAL "/usr/share/cmake/Kestrel" OR NOT EXISTS "${KESTREL_KITS_DIR}/cortex-m/sections.ld")
  message(FATAL_ERROR "Kestrel at ${Kestrel_DIR}, its kits at ${KESTREL_KITS_DIR}")
endif()
EOF
cmake -S confined -B confined/build -DCMAKE_TOOLCHAIN_FILE="$work/confined/toolchain.cmake" > confined.log 2>&1 ||
    { cat confined.log; exit 1; }
echo "package: found by cross builds with no hint, and by one confined to its root with NO_CMAKE_FIND_ROOT_PATH"

DEBIAN_FRONTEND=noninteractive apt-get remove -y -q kestrel > remove.log 2>&1 || { cat remove.log; exit 1; }
left=()
while read -r path; do
    [ -e "$path" ] || [ -L "$path" ] || continue
    # A folder that other packages' files share stays, as it should.
    [ -d "$path" ] && dpkg -S "$path" > /dev/null 2>&1 && continue
    [ -d "$path" ] && [ "$path" = /. ] && continue
    left+=("$path")
done < installed.txt
if [ ${#left[@]} -gt 0 ]; then
    echo "package: removed, but these are left: ${left[*]}" >&2
    exit 1
fi
echo "package: removed; none of its $(wc -l < installed.txt) paths is left but the folders other packages share"
