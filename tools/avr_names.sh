#!/bin/sh
# The names avr-libc's headers define or declare where a bank's header is
# built for an AVR (it includes <avr/pgmspace.h>, which brings <avr/io.h>
# and the part's registers and vectors), for the common parts: a C string
# a line, sorted as strcmp sorts.  Only those a bank could make are
# listed: a _ inside, no __, no _ and a capital first (C reserves those).
#   tools/avr_names.sh > src/emit/avr_names.inc
set -eu
parts="atmega328p atmega2560 atmega32u4 atmega168 attiny85 attiny13a"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '#include <avr/pgmspace.h>\n' > "$work/p.c"
for part in $parts; do
    # Every macro, object-like or function-like.
    avr-gcc -mmcu="$part" -dM -E "$work/p.c" | sed -n 's/^#define \([A-Za-z_][A-Za-z0-9_]*\).*/\1/p'
    # Every function declared, and every typedef.
    avr-gcc -mmcu="$part" -fsyntax-only -aux-info "$work/aux" "$work/p.c"
    sed -n 's/.*\*\/ \(.*\)/\1/p' "$work/aux" | sed -n 's/.*[^A-Za-z0-9_]\([A-Za-z_][A-Za-z0-9_]*\) *(.*/\1/p'
    avr-gcc -mmcu="$part" -E -P "$work/p.c" | perl -0777 -ne '
        s/__attribute__\s*\(\((?:[^()]|\((?:[^()]|\([^()]*\))*\))*\)\)//g;
        print "$1\n" while /\btypedef\b[^;]*?\b([A-Za-z_]\w*)\s*;/g'
done | grep '^[A-Za-z][A-Za-z0-9]*_' | grep -v '__' | LC_ALL=C sort -u > "$work/names"
echo "// Names avr-libc's headers take on the common AVR parts, made by tools/avr_names.sh."
sed 's/.*/"&",/' "$work/names"
