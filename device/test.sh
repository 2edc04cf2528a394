#!/usr/bin/env bash
# The player on an emulated Cortex-M3 (qemu's MPS2 AN385 board) against
# kestrel-expand at the desk: a tone from the project's generator is
# converted by kestrel, put into the firmware the three ways the README
# shows (a C array from xxd -i, .incbin, objcopy -I binary), and played
# through tables from kestrel-expand -t for both coders, two peak levels
# and 16-bit, 8-bit and 12-bit values; every level the player prints must
# equal kestrel-expand's sample for the same code.  The codes and the table
# must lie in flash, in read-only sections.
#
#   device/test.sh KESTREL KESTREL_EXPAND MAKE_WAVE WORK_DIR
#
# Exits 77 (skipped) when the tools are missing, unless
# KESTREL_DEVICE_REQUIRED=1, as in CI.
set -euo pipefail
kestrel=$1 expand=$2 make_wave=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)

missing=()
for tool in arm-none-eabi-gcc arm-none-eabi-objcopy arm-none-eabi-nm qemu-system-arm xxd; do
    command -v "$tool" > /dev/null || missing+=("$tool")
done
rm -rf "$work"
mkdir -p "$work"
if [ ${#missing[@]} -gt 0 ]; then
    echo "device test skipped: ${missing[*]} not found; install them with:" \
         "apt-get install gcc-arm-none-eabi qemu-system-arm xxd" | tee "$work/skipped"
    [ "${KESTREL_DEVICE_REQUIRED:-0}" = 1 ] && exit 1
    exit 77
fi
cd "$work"
"$make_wave" -r 8000 -d 0.25 -f 440 tone.wav

cflags=(-mcpu=cortex-m3 -mthumb -Os -std=c99 -ffreestanding -nostdlib -nostartfiles
        -ffunction-sections -fdata-sections -Wall -Wextra -Werror -I.)
link=(-T "$here/mps2.ld" -Wl,--gc-sections -Wl,--undefined=play_to_dac -lgcc)

# Builds player.elf with the codes embedded one way: array, incbin or objcopy.
build() {
    case $1 in
    array)
        xxd -i kick.bin | sed 's/^unsigned/const unsigned/' > sound.h
        arm-none-eabi-gcc "${cflags[@]}" -DSOUND_ARRAY "$here/player.c" "$here/board.c" "${link[@]}" \
            -Wl,-Map=player.map -o player.elf ;;
    incbin)
        arm-none-eabi-gcc "${cflags[@]}" -DSOUND_INCBIN "$here/player.c" "$here/board.c" "$here/sound.S" "${link[@]}" \
            -Wl,-Map=player.map -o player.elf ;;
    objcopy)
        arm-none-eabi-objcopy -I binary -O elf32-littlearm -B arm \
            --rename-section .data=.rodata.kick,alloc,load,readonly,data,contents kick.bin kick.o
        arm-none-eabi-gcc "${cflags[@]}" -DSOUND_OBJCOPY "$here/player.c" "$here/board.c" kick.o "${link[@]}" \
            -Wl,-Map=player.map -o player.elf ;;
    esac
}

# Every symbol named must be read-only data in flash (below 4 MiB).
in_flash() {
    local symbol line
    for symbol in "$@"; do
        line=$(arm-none-eabi-nm player.elf | awk -v s="$symbol" '$3 == s')
        case $line in
        *" R "* | *" r "*) ;;
        *) echo "$symbol is not read-only data: '$line'"; return 1 ;;
        esac
        if [ $((16#${line%% *})) -ge $((4 << 20)) ]; then
            echo "$symbol is not in flash: $line"; return 1
        fi
    done
}

samples=0 runs=0
for coder in mu-law linear; do
    copt=()
    [ $coder = linear ] && copt=(-l)
    for peak in 32768 1000; do
        "$kestrel" "${copt[@]}" -p $peak -o kick.bin tone.wav > /dev/null
        for bits in 0 8 12; do
            bopt=()
            [ $bits -gt 0 ] && bopt=(-b $bits)
            "$expand" -t "${copt[@]}" -p $peak "${bopt[@]}" -o kestrel_expand.h
            # What kestrel-expand says this DAC plays, as its levels: 8-bit
            # samples are the levels in their top bits, 16-bit ones the
            # levels on the 16-bit scale.
            "$expand" "${copt[@]}" -p $peak "${bopt[@]}" -o desk.wav kick.bin
            if [ $bits -gt 0 ] && [ $bits -le 8 ]; then
                od -A n -t u1 -j 44 -v desk.wav | tr -s ' ' '\n' | sed '/^$/d' | awk -v b=$bits '{ print $1 / 2 ^ (8 - b) }'
            else
                od -A n -t d2 -j 44 -v desk.wav | tr -s ' ' '\n' | sed '/^$/d' |
                    awk -v b=$bits '{ print b ? ($1 + 32768) / 2 ^ (16 - b) : $1 }'
            fi > expected.txt
            for way in array incbin objcopy; do
                build $way
                case $way in
                array) in_flash kestrel_expand kick_bin ;;
                incbin) in_flash kestrel_expand kick kick_size ;;
                objcopy) in_flash kestrel_expand _binary_kick_bin_start ;;
                esac
                rm -f played.txt
                timeout 60 qemu-system-arm -M mps2-an385 -cpu cortex-m3 -display none -monitor none \
                    -serial none -chardev file,id=dac,path=played.txt \
                    -semihosting-config enable=on,target=native,chardev=dac -kernel player.elf
                if ! cmp -s played.txt expected.txt; then
                    echo "the player differs from kestrel-expand: $coder, -p $peak, -b $bits, $way"
                    diff played.txt expected.txt | head -5
                    exit 1
                fi
                samples=$((samples + $(wc -l < expected.txt))) runs=$((runs + 1))
            done
        done
    done
done

# What the player takes in flash: a mu-law table for an 8-bit DAC, the
# loop that sends each code's level to a DAC register, and the whole image
# with the codes of the tone; for the Cortex-M3, and built for a
# Cortex-M0+ as well (not run: qemu has no M0+ board).
"$kestrel" -o kick.bin tone.wav > /dev/null
"$expand" -t -b 8 -o kestrel_expand.h
size_of() { arm-none-eabi-nm -S -t d player.elf | awk -v s="$1" '$4 == s { print $2 + 0 }'; }
image() { arm-none-eabi-size -A player.elf | awk '$1 == ".text" || $1 == ".rodata" { n += $2 } END { print n }'; }
build array
echo "device: $runs runs under qemu-system-arm (MPS2 AN385, Cortex-M3), $samples levels," \
     "each equal to kestrel-expand's; codes and tables in read-only sections in flash"
echo "device: flash bytes, Cortex-M3: table $(size_of kestrel_expand) (-b 8)," \
     "loop to the DAC $(size_of play_to_dac), image $(image) with $(stat -c %s kick.bin) codes"
cflags=("${cflags[@]/-mcpu=cortex-m3/-mcpu=cortex-m0plus}")
build array
echo "device: flash bytes, Cortex-M0+: loop to the DAC $(size_of play_to_dac), image $(image)"
