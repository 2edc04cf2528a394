#!/usr/bin/env bash
# The sound bank on an 8-bit AVR: tests/bank-consumer built for the
# ATmega328P with device/avr.cmake against this build's package, through
# the same kestrel_add_sound_bank, and run under simavr.  Every level the
# player writes to the PWM (and sends over the UART) must equal
# kestrel-expand's for the same codes; the codes, the sound table and the
# decoding table must lie in flash, and the RAM the player takes must not
# grow with the sounds.
#
#   device/avr_test.sh BUILD_DIR MAKE_WAVE WORK_DIR
#
# Exits 77 (skipped) when the tools are missing, unless
# KESTREL_DEVICE_REQUIRED=1, as in CI.
set -euo pipefail
build=$1 make_wave=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
. "$here/test_setup.sh"
skip_without "AVR test" "gcc-avr avr-libc simavr" avr-gcc avr-nm avr-size simavr
install_build

# Builds the player for the sounds given (a ;-list) in folder $1 and runs
# it; the levels it played go to $1.txt.  The part: $mcu.
mcu=atmega328p
play() {
    local dir=$1 sounds=$2 options=$3
    cmake -S "$here/../tests/bank-consumer" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$here/avr.cmake" -DAVR_MCU=$mcu \
        -DCMAKE_BUILD_TYPE=MinSizeRel -DKestrel_DIR="$config" -DSOUNDS="$sounds" -DBANK_OPTIONS="$options" \
        "${@:4}" > /dev/null
    cmake --build "$dir" > "$dir.log" 2>&1 || { cat "$dir.log"; exit 1; }
    timeout 120 simavr -m $mcu -f 16000000 "$dir/play" 2>&1 | sed 's/\x1b\[[0-9;]*m//g' > "$dir.out"
    grep -E '^[0-9]+\.?$' "$dir.out" | tr -d . > "$dir.txt" || true
}

"$make_wave" -d 0.05 -r 22050 -f 440 a.wav
"$make_wave" -d 0.05 -r 8000 -b 8 -f 300 b.wav
"$make_wave" -d 0.05 -r 44100 -c 2 -b 24 -f 500 c.wav
play three "$work/a.wav;$work/b.wav;$work/c.wav" "-p;30000;-b;8"
for f in a b c; do
    "$bin/kestrel" -p 30000 -o "$f.bin" "$f.wav" > /dev/null
    "$bin/kestrel-expand" -p 30000 -b 8 -o "$f.desk.wav" "$f.bin"
    od -A n -t u1 -j 44 -v "$f.desk.wav" | tr -s ' ' '\n' | sed '/^$/d'
done > expected.txt
if ! cmp -s three.txt expected.txt; then
    echo "the ATmega328P played other levels than kestrel-expand's ($(wc -l < three.txt) of $(wc -l < expected.txt))"
    diff three.txt expected.txt | head -5
    exit 1
fi
# The C arrays' form plays the same.
play arrays "$work/a.wav;$work/b.wav;$work/c.wav" "-p;30000;-b;8" -DBANK_C_ARRAYS=ON
cmp -s arrays.txt expected.txt || { echo "the C arrays' form played other levels"; exit 1; }
[ ! -e arrays/sounds.S ] || { echo "BANK_C_ARRAYS still made sounds.S"; exit 1; }
# In flash: addresses below the data space's 0x800000.
for form in three arrays; do
    for symbol in sounds_a_codes sounds_sounds sounds_expand; do
        address=$(avr-nm "$form/play" | awk -v s="$symbol" '$3 == s { print $1 }')
        [ -n "$address" ] && [ $((16#$address)) -lt $((16#800000)) ] ||
            { echo "$symbol is not in flash ($form): ${address:-not found}"; exit 1; }
    done
done
ram() { avr-size -A "$1" | awk '$1 == ".data" || $1 == ".bss" { n += $2 } END { print n + 0 }'; }
flash() { avr-size -A "$1" | awk '$1 == ".text" || $1 == ".data" { n += $2 } END { print n + 0 }'; }
echo "AVR: the ATmega328P under simavr played $(wc -l < three.txt) levels, each equal to kestrel-expand's;" \
     "flash $(flash three/play) bytes, RAM $(ram three/play) bytes (the C arrays' form: the same levels," \
     "flash $(flash arrays/play) bytes, RAM $(ram arrays/play) bytes)"

# A bank of two coders (-c auto through a 12-bit DAC: the quiet tone plays
# best as mu-law, the loud one through the rounding coder), each sound
# through its own table: every level as the bank's previews say the chip
# plays it (16-bit samples, level x 16 - 32768).
"$make_wave" -d 0.05 -r 8000 -a 0.02 -f 300 quiet.wav
"$make_wave" -d 0.05 -r 8000 -a 0.9 -f 500 loud.wav
play mixed "$work/quiet.wav;$work/loud.wav" "-c;auto;-b;12;--preview;$work/mixed-preview"
grep -q "sounds_expand\[512\]" mixed/sounds.h || { echo "-c auto made no bank of two coders"; exit 1; }
for f in quiet loud; do
    od -A n -t d2 -j 44 -v "mixed-preview/sounds_$f.wav" | tr -s ' ' '\n' | sed '/^$/d' | awk '{ print ($1 + 32768) / 16 }'
done > mixed-expected.txt
cmp -s mixed.txt mixed-expected.txt ||
    { echo "the bank of two coders played other levels than its previews"; diff mixed.txt mixed-expected.txt | head -5; exit 1; }
echo "AVR: a bank of two coders played $(wc -l < mixed.txt) levels, each sound through its own table"

# Twenty sounds at 8000 Hz: more flash, the same RAM.
list=
for i in $(seq 1 20); do
    "$make_wave" -d 0.1 -r 22050 -f $((200 + i * 30)) "s$i.wav"
    list="$list${list:+;}$work/s$i.wav"
done
play twenty "$list" "-r;8000;-b;8"
[ "$(wc -l < twenty.txt)" -eq 16000 ] || { echo "twenty sounds played $(wc -l < twenty.txt) levels, not 16000"; exit 1; }
[ "$(ram twenty/play)" = "$(ram three/play)" ] ||
    { echo "RAM grew with the sounds: $(ram three/play) bytes for 3, $(ram twenty/play) for 20"; exit 1; }
echo "AVR: twenty sounds at 8000 Hz: flash $(flash twenty/play) bytes, RAM $(ram twenty/play) bytes, as for three"

# IMA ADPCM: a bank of one sound at 8000 Hz through the bank's own decoder,
# every level as kestrel-expand -c ima4 decodes the bank's codes from the
# record's start; its flash, its RAM and the cycles of a level, counted
# by Timer 1 around each call (the call's own counted out).
"$make_wave" -d 0.25 -r 22050 -f 440 ima.wav
play ima "$work/ima.wav" "-c;ima4;-r;8000;-b;8" -DPLAY_CYCLES=ON
record=$(grep -o '{sounds_names + 0, [^}]*}' ima/sounds.c)
length=$(echo "$record" | awk -F', ' '{ print $3 + 0 }') start=$(echo "$record" | awk -F', ' '{ print $12 + 0 }')
"$bin/kestrel-expand" -c ima4 --start "$start" -b 8 -o ima.desk.wav "$(find ima -name sounds.bin | head -1)"
od -A n -t u1 -j 44 -v ima.desk.wav | tr -s ' ' '\n' | sed '/^$/d' | head -n "$length" > ima-expected.txt
cmp -s ima.txt ima-expected.txt ||
    { echo "the IMA ADPCM bank played other levels than kestrel-expand's"; diff ima.txt ima-expected.txt | head -5; exit 1; }
size_of() { avr-nm -S -t d "$1" | awk -v s="$2" '$4 == s { print $2 + 0 }'; }
cycles() { awk -v f="$2" '$1 == f { print $2 + 0 }' "$1.out"; }
mean() { local m; m=$(cycles "$1" cycles-mean-x100); echo "$((m / 100)).$(printf %02d $((m % 100)))"; }
echo "AVR: IMA ADPCM played $(wc -l < ima.txt) levels, each equal to kestrel-expand's; sounds_next takes" \
     "$(size_of ima/play sounds_next) bytes of code and its steps $(size_of ima/play sounds_ima_steps) bytes of flash," \
     "the player 10 bytes of RAM; a level in $(mean ima) cycles, $(cycles ima cycles-most) at most"

# The player on a timer interrupt (device/avr_timer_player.c): Timer 2 at
# each sound's rate, every level to Timer 1's PWM, as the previews say.
"$make_wave" -d 0.05 -r 16000 -a 0.3 -f 700 d.wav
play timer "$work/a.wav;$work/b.wav;$work/c.wav;$work/d.wav" "-r;8000;-b;8;-c;pcm8;--preview;$work/timer-preview" \
    -DTIMER_PLAYER=ON
for f in a b c d; do
    od -A n -t u1 -j 44 -v "timer-preview/sounds_$f.wav" | tr -s ' ' '\n' | sed '/^$/d'
done > timer-expected.txt
grep -q overruns timer.out && { echo "the timer's player lost levels: $(grep overruns timer.out)"; exit 1; }
cmp -s timer.txt timer-expected.txt ||
    { echo "the timer's player played other levels than the previews"; diff timer.txt timer-expected.txt | head -5; exit 1; }
echo "AVR: the player on Timer 2's interrupt played $(wc -l < timer.txt) levels at 8000 Hz, each equal to the previews;" \
     "flash $(flash timer/play) bytes, RAM $(ram timer/play) bytes (the trace's ring among them)"

# Beyond 64 KiB on an ATmega2560: three sounds of 22,000 codes, the last
# of them above 0xFFFF, read by their 24-bit address, in both forms; every
# level as the bank's previews say the chip plays it, the records and
# tables below 64 KiB, the codes' end above it.
mcu=atmega2560
list=
for i in 1 2 3; do
    "$make_wave" -d 2.75 -r 8000 -f $((200 * i + 100)) "far$i.wav"
    list="$list${list:+;}$work/far$i.wav"
done
for form in asm arrays; do
    extra=()
    [ $form = arrays ] && extra=(-DBANK_C_ARRAYS=ON)
    play far-$form "$list" "-b;8;--preview;$work/far-preview" "${extra[@]}"
    for i in 1 2 3; do
        od -A n -t u1 -j 44 -v "far-preview/sounds_far$i.wav" | tr -s ' ' '\n' | sed '/^$/d'
    done > far-expected.txt
    [ "$(wc -l < far-expected.txt)" -eq 66000 ] || { echo "the far bank's previews hold $(wc -l < far-expected.txt) levels"; exit 1; }
    cmp -s far-$form.txt far-expected.txt ||
        { echo "the ATmega2560 played other levels than the previews ($form)"; diff far-$form.txt far-expected.txt | head -5; exit 1; }
    last=0
    for symbol in sounds_far1_codes sounds_far2_codes sounds_far3_codes; do
        read -r address size < <(avr-nm -S far-$form/play | awk -v s="$symbol" '$4 == s { print $1, $2 }')
        [ $((16#$address + 16#$size)) -gt "$last" ] && last=$((16#$address + 16#$size))
    done
    [ "$last" -gt 65536 ] || { echo "the far bank's codes end at $last, below 64 KiB ($form)"; exit 1; }
    for symbol in sounds_sounds sounds_expand sounds_far; do
        address=$(avr-nm far-$form/play | awk -v s="$symbol" '$3 == s { print $1 }')
        [ -n "$address" ] && [ $((16#$address)) -lt 65536 ] ||
            { echo "$symbol is not in the first 64 KiB ($form): ${address:-not found}"; exit 1; }
    done
done
echo "AVR: the ATmega2560 under simavr played a bank of $(stat -c %s far-asm/sounds.bin) codes, their end at" \
     "byte $last, $(wc -l < far-asm.txt) levels in each form, each equal to the previews;" \
     "flash $(flash far-asm/play) bytes, RAM $(ram far-asm/play) bytes"
