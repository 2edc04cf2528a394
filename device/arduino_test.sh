#!/usr/bin/env bash
# The README's Arduino sketch (docs/play_sounds) built as the Arduino build
# builds one for an Uno: the bank made beside the .ino by the README's
# command, the sketch compiled as C++ with Arduino.h put first, the bank's
# C as C, for the ATmega328P; device/arduino stands in for the core.
#
#   device/arduino_test.sh KESTREL_BANK MAKE_WAVE WORK_DIR
#
# Exits 77 (skipped) without avr-gcc, unless KESTREL_DEVICE_REQUIRED=1.
set -euo pipefail
bank=$1 make_wave=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
if ! command -v avr-gcc > /dev/null || ! command -v avr-g++ > /dev/null; then
    echo "Arduino sketch test skipped: avr-gcc not found; install it with: apt-get install gcc-avr avr-libc" |
        tee "$work/skipped"
    [ "${KESTREL_DEVICE_REQUIRED:-0}" = 1 ] && exit 1
    exit 77
fi
cd "$work"
cp -r "$here/../docs/play_sounds" .
mkdir sounds
for i in 1 2 3; do
    "$make_wave" -d 0.2 -r 22050 -f $((300 * i)) "sounds/s$i.wav"
done
"$bank" -r 8000 --levels 255 -n sounds -o play_sounds/sounds.c sounds/*.wav > /dev/null
flags=(-mmcu=atmega328p -DF_CPU=16000000UL -Os -Wall -Wextra -Werror -I "$here/arduino" -I play_sounds)
avr-g++ "${flags[@]}" -std=gnu++11 -fno-exceptions -x c++ -include Arduino.h -c play_sounds/play_sounds.ino -o sketch.o
avr-gcc "${flags[@]}" -std=gnu11 -c play_sounds/sounds.c -o sounds.o
avr-gcc "${flags[@]}" -std=gnu11 -c "$here/arduino/core.c" -o core.o
avr-g++ "${flags[@]}" -c "$here/arduino/main.cpp" -o main.o
avr-g++ -mmcu=atmega328p -o sketch.elf sketch.o sounds.o core.o main.o
echo "Arduino: the README's sketch builds for the Uno: $(avr-size -A sketch.elf | awk '$1 == ".text" || $1 == ".data" { n += $2 } END { print n }') bytes of flash," \
     "$(avr-size -A sketch.elf | awk '$1 == ".data" || $1 == ".bss" { n += $2 } END { print n + 0 }') of RAM"
