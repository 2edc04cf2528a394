#!/usr/bin/env bash
# The bank's player on a chip of each family, under an emulator:
# tests/bank-consumer built against this build's package with each kit's
# toolchain file (device/), for the Cortex-M0, M3, M4F and M33 under
# qemu-system-arm, RV32IMAC and RV32EC under qemu-system-riscv32, the
# ESP8266 under qemu-system-xtensa, the ATmega2560 and the ATtiny85 under
# simavr.  Each
# family plays a bank of four sounds for every coder that kestrel-bank
# knows (and -c auto), through an 8-bit and a 12-bit DAC and a PWM of 1000
# levels, in the assembler and the C arrays' forms; every level must equal
# what the bank's previews (kestrel-expand's samples) say the chip plays,
# and every code must lie in flash.
#
#   device/families_test.sh BUILD_DIR MAKE_WAVE WORK_DIR [FAMILY ...]
#
# Exits 77 (skipped) when a family's tools are missing, unless
# KESTREL_DEVICE_REQUIRED=1, as in CI.
set -euo pipefail
build=$1 make_wave=$2 work=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"

# Each family: its name, toolchain file, its cache settings, the tools it
# needs, how it runs (arm, riscv, xtensa or avr, with the machine), and
# where its flash lies (first and last byte, hexadecimal).
families=(
    "cortex-m0|arm-none-eabi.cmake|-DARM_BOARD=microbit|arm-none-eabi-gcc qemu-system-arm|arm microbit|0|3ffff"
    "cortex-m3|arm-none-eabi.cmake|-DARM_BOARD=mps2-an385|arm-none-eabi-gcc qemu-system-arm|arm mps2-an385|0|3fffff"
    "cortex-m4f|arm-none-eabi.cmake|-DARM_BOARD=netduinoplus2|arm-none-eabi-gcc qemu-system-arm|arm netduinoplus2|8000000|80fffff"
    "cortex-m33|arm-none-eabi.cmake|-DARM_BOARD=mps2-an505|arm-none-eabi-gcc qemu-system-arm|arm mps2-an505|10000000|103fffff"
    "rv32imac|riscv/toolchain.cmake|-DRISCV_ARCH=rv32imac|riscv64-unknown-elf-gcc qemu-system-riscv32|riscv sifive_e|20400000|207fffff"
    "rv32ec|riscv/toolchain.cmake|-DRISCV_ARCH=rv32ec|riscv64-unknown-elf-gcc qemu-system-riscv32|riscv sifive_e|20400000|207fffff"
    "esp8266|esp8266/toolchain.cmake||xtensa-lx106-elf-gcc qemu-system-xtensa|xtensa sim|40200000|402fffff"
    "atmega2560|avr.cmake|-DAVR_MCU=atmega2560|avr-gcc simavr|avr atmega2560|0|3ffff"
    "attiny85|avr.cmake|-DAVR_MCU=attiny85|avr-gcc simavr|avr attiny85|0|1fff"
)
chosen=("$@")

# Only the families asked for, when some are named.
chosen() { [ ${#chosen[@]} -eq 0 ] || [[ " ${chosen[*]} " == *" $1 "* ]]; }

tools=()
for family in "${families[@]}"; do
    IFS='|' read -r name _ _ needs _ <<< "$family"
    chosen "$name" || continue
    read -r -a more <<< "$needs"
    tools+=("${more[@]}")
done
. "$here/test_setup.sh"
skip_without "families test" "gcc-arm-none-eabi qemu-system-arm gcc-riscv64-unknown-elf qemu-system-misc gcc-xtensa-lx106 gcc-avr avr-libc simavr" "${tools[@]}"
install_build

# Every coder the registry has: kestrel-bank names them when it is asked
# for one it does not know.
coders=$( ("$bin/kestrel-bank" -c "" -o x.c x.wav 2>&1 || true) | sed -n 's/.*no coder is named .*(\(.*\))$/\1/p' | tr -d ,) 
[ -n "$coders" ] || { echo "kestrel-bank named no coders"; exit 1; }

# Four sounds of 0.05 s at 8000 Hz, of other rates, widths and channels.
"$make_wave" -d 0.05 -r 22050 -f 440 a.wav
"$make_wave" -d 0.05 -r 8000 -b 8 -f 300 b.wav
"$make_wave" -d 0.05 -r 44100 -c 2 -b 24 -f 500 c.wav
"$make_wave" -d 0.05 -r 16000 -a 0.05 -f 700 d.wav
sounds="$work/a.wav;$work/b.wav;$work/c.wav;$work/d.wav"

# The banks: each coder in turn through the 8-bit DAC, the 12-bit one and
# the PWM, the forms alternating, so that each DAC comes in both forms.
banks=()
k=0
for coder in $coders; do
    dacs=("-b;8" "-b;12" "--levels;1000")
    forms=(asm arrays)
    banks+=("$coder|${dacs[k % 3]}|${forms[k % 2]}")
    k=$((k + 1))
done

# What the previews of folder $1 say the chip plays, as levels of the DAC
# ($2: its option): an 8-bit DAC's level is the WAVE's byte; a 12-bit
# one's, the 16-bit sample plus 32768 over 16; a PWM's, that sum scaled to
# its levels and rounded (the samples are its levels rounded, 65.5 apart).
expected() {
    local dir=$1 dac=$2 f
    for f in a b c d; do
        case $dac in
        "-b;8") od -A n -t u1 -j 44 -v "$dir/sounds_$f.wav" ;;
        *) od -A n -t d2 -j 44 -v "$dir/sounds_$f.wav" ;;
        esac | tr -s ' ' '\n' | sed '/^$/d' |
            case $dac in
            "-b;8") cat ;;
            "-b;12") awk '{ print ($1 + 32768) / 16 }' ;;
            *) awk '{ print int(($1 + 32768) * 1000 / 65536 + 0.5) }' ;;
            esac
    done
}

# Runs the player of folder $1 on the family's emulator: the levels it
# played go to $1.txt.
run() {
    local dir=$1 kind=$2 machine=$3
    rm -f "$dir.txt"
    case $kind in
    arm)
        timeout 60 qemu-system-arm -M "$machine" -display none -monitor none -serial none \
            -chardev file,id=dac,path="$dir.txt" -semihosting-config enable=on,target=native,chardev=dac \
            -kernel "$dir/play" ;;
    riscv)
        timeout 60 qemu-system-riscv32 -M "$machine" -display none -monitor none -serial none \
            -chardev file,id=dac,path="$dir.txt" -semihosting-config enable=on,target=native,chardev=dac \
            -kernel "$dir/play" ;;
    xtensa)
        timeout 60 qemu-system-xtensa -M "$machine" -cpu lx106 -display none -monitor none -serial none \
            -semihosting-config enable=on,target=native -kernel "$dir/play" > "$dir.txt" ;;
    avr)
        # The UART's lines, or the console's (O:level) on a part without one.
        timeout 60 simavr -m "$machine" -f 16000000 "$dir/play" 2>&1 | sed 's/\x1b\[[0-9;]*m//g; s/^O://' |
            grep -E '^[0-9]+\.?$' | tr -d . > "$dir.txt" || true ;;
    esac
}

nm_of() {  # the nm of a family's toolchain
    case $1 in
    arm) echo arm-none-eabi-nm ;; riscv) echo riscv64-unknown-elf-nm ;;
    xtensa) echo xtensa-lx106-elf-nm ;; avr) echo avr-nm ;;
    esac
}
size_of() { echo "${1%-nm}-size"; }

# Flash: what a chip holds of the image (the ESP8266's instruction RAM is
# loaded from flash too); RAM: its writable bytes, the board's buffer of
# printed levels (1 KiB on the semihosting boards) among them.
flash() { "$1" -A "$2" | awk '$1 ~ /^\.(text|rodata|data|irom\.text)$/ { n += $2 } END { print n + 0 }'; }
ram() { "$1" -A "$2" | awk '$1 == ".data" || $1 == ".bss" { n += $2 } END { print n + 0 }'; }

table="family|toolchain|emulator|flash|RAM|levels|seconds"
for family in "${families[@]}"; do
    IFS='|' read -r name toolchain setting tools runner low high <<< "$family"
    chosen "$name" || continue
    started=$SECONDS
    read -r kind machine <<< "$runner"
    nm=$(nm_of "$kind")
    levels=0 first=
    for bank in "${banks[@]}"; do
        IFS='|' read -r coder dac form <<< "$bank"
        dir=$name
        arrays=OFF
        [ "$form" = arrays ] && arrays=ON
        rm -f "$dir/sounds.S" "$dir/sounds.bin"  # the last bank's, which the C arrays' form does not make
        cmake -S "$here/../tests/bank-consumer" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$here/$toolchain" $setting \
            -DCMAKE_BUILD_TYPE=MinSizeRel -DKestrel_DIR="$config" -DSOUNDS="$sounds" -DLINK_FATAL_WARNINGS=ON \
            -DBANK_OPTIONS="-c;$coder;-r;8000;$dac;--preview;$work/$name-preview" -DBANK_C_ARRAYS=$arrays \
            > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
        cmake --build "$dir" > "$dir.log" 2>&1 || { cat "$dir.log"; exit 1; }
        what="$name, -c $coder ${dac//;/ }, the $form form"
        [ "$form" = asm ] && [ ! -e "$dir/sounds.S" ] && { echo "$what: no sounds.S"; exit 1; }
        [ "$form" = arrays ] && [ -e "$dir/sounds.S" ] && { echo "$what: a sounds.S"; exit 1; }
        run "$dir" "$kind" "$machine"
        expected "$name-preview" "$dac" > "$dir.expected"
        if ! cmp -s "$dir.txt" "$dir.expected"; then
            echo "$what: other levels than the previews ($(wc -l < "$dir.txt") of $(wc -l < "$dir.expected"))"
            diff "$dir.txt" "$dir.expected" | head -5
            exit 1
        fi
        levels=$((levels + $(wc -l < "$dir.txt")))
        for f in a b c d; do
            address=$("$nm" "$dir/play" | awk -v s="sounds_${f}_codes" '$3 == s { print $1 }')
            [ -n "$address" ] && [ $((16#$address)) -ge $((16#$low)) ] && [ $((16#$address)) -le $((16#$high)) ] ||
                { echo "$what: sounds_${f}_codes is not in flash: ${address:-not found}"; exit 1; }
        done
        if [ "$kind" = xtensa ]; then
            # The ESP8266's flash faults on 8- and 16-bit loads, which the
            # emulator does not: the player's own loads are all 32-bit
            # but those from its stack.
            narrow=$(xtensa-lx106-elf-objdump -d --disassemble=main "$dir/play" |
                grep -E '\sl(8ui|16ui|16si)\s' | grep -v -E '\sa1, [0-9]+$' || true)
            [ -z "$narrow" ] || { echo "$what: 8- or 16-bit loads off the stack:"; echo "$narrow"; exit 1; }
        fi
        [ -n "$first" ] || first="$(flash "$(size_of "$nm")" "$dir/play")|$(ram "$(size_of "$nm")" "$dir/play")"
    done
    case $kind in
    arm) emulator="qemu-system-arm -M $machine" ;; riscv) emulator="qemu-system-riscv32 -M $machine" ;;
    xtensa) emulator="qemu-system-xtensa -M sim -cpu lx106" ;; avr) emulator="simavr -m $machine" ;;
    esac
    row="$name|${toolchain}${setting:+ $setting}|$emulator|$first|$levels|$((SECONDS - started))"
    table="$table"$'\n'"$row"
    echo "families: $name played $levels levels in ${#banks[@]} banks ($(echo $coders | tr ' ' ,)), each equal to the previews;" \
         "every code in flash; the first bank: flash ${first%|*} bytes, RAM ${first#*|} bytes; $((SECONDS - started)) s"
done
echo "$table" | column -t -s '|' | sed 's/^/families: /'
