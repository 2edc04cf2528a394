#!/usr/bin/env bash
# The sound bank in a firmware build: this project, configured against
# the installed Kestrel package, for the desk and for the emulated
# Cortex-M3; every level it plays must equal kestrel-expand's sample for
# the same code; a rebuild without changes must not make the bank again,
# and one after a sample changed must, compiling the bank's source alone.
#
#   tests/bank-consumer/test.sh PREFIX MAKE_WAVE WORK_DIR
set -euo pipefail
prefix=$1 make_wave=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
bin=$prefix/bin
config=$(dirname "$(find "$prefix" -name KestrelConfig.cmake | head -1)")
rm -rf "$work"
mkdir -p "$work"
cd "$work"

"$make_wave" -d 0.05 -r 22050 -f 440 a.wav
"$make_wave" -d 0.05 -r 8000 -b 8 -f 300 b.wav
"$make_wave" -d 0.05 -r 44100 -c 2 -b 24 -f 500 c.wav
sounds="$work/a.wav;$work/b.wav;$work/c.wav"
options="-p;30000;-b;8"

# What kestrel and kestrel-expand give for the same sounds, as 8-bit levels.
expected() {
    local f
    for f in a b c; do
        "$bin/kestrel" -p 30000 -o "$f.bin" "$f.wav" > /dev/null
        "$bin/kestrel-expand" -p 30000 -b 8 -o "$f.desk.wav" "$f.bin"
        od -A n -t u1 -j 44 -v "$f.desk.wav" | tr -s ' ' '\n' | sed '/^$/d'
    done > expected.txt
}

# Installed in /usr, the package is found as it lies, with no hint, for
# the desk and for the cross builds alike; elsewhere, through Kestrel_DIR.
hint=(-DKestrel_DIR="$config")
[ "$prefix" = /usr ] && hint=()

build() {  # folder, then cmake options
    local dir=$1
    shift
    cmake -S "$here" -B "$dir" "${hint[@]}" -DSOUNDS="$sounds" -DBANK_OPTIONS="$options" \
        "$@" > /dev/null
    cmake --build "$dir" > "$dir.log" 2>&1 || { cat "$dir.log"; return 1; }
}

check() {  # what was played, and for what
    if ! cmp -s "$1" expected.txt; then
        echo "$2: the levels played differ from kestrel-expand's"
        diff "$1" expected.txt | head -5
        exit 1
    fi
}

expected
build host
./host/play > played.txt
check played.txt "the desk"
echo "bank consumer: the desk played $(wc -l < expected.txt) levels, each equal to kestrel-expand's"
grep -q '<h1>Sound bank sounds</h1>' host/sounds.html
echo "bank consumer: REPORT wrote the bank's page beside it"

# No change: the bank is not made again.  A changed sample: it is.
before=$(stat -c %Y host/sounds.c)
sleep 1
build host
grep -q "Making the sound bank" host.log && { echo "the bank was made again without a change"; exit 1; }
[ "$(stat -c %Y host/sounds.c)" = "$before" ] || { echo "sounds.c was written again"; exit 1; }
"$make_wave" -d 0.05 -r 8000 -b 8 -f 900 b.wav
build host
grep -q "Making the sound bank" host.log || { echo "a changed sample did not make the bank again"; exit 1; }
# Its header kept as it was: the bank's sources alone are compiled again
# (its assembler source, whose codes changed).
compiled=$(grep -o 'Building [A-Z]* object .*' host.log | sed 's|.*/||' | sort | tr '\n' ' ')
case $compiled in
sounds.S.o\ | sounds.c.o\ | "sounds.S.o sounds.c.o ") ;;
*) echo "a changed sample compiled $compiled, not the bank's sources alone"; exit 1 ;;
esac
expected
./host/play > played.txt
check played.txt "the desk, after a change"
echo "bank consumer: a rebuild without changes left the bank alone; a changed sample made it again and compiled its source alone"

if command -v arm-none-eabi-gcc > /dev/null && command -v qemu-system-arm > /dev/null; then
    # Linked with --fatal-warnings: the assembler form says nothing a
    # bare-metal linker warns of (an executable stack).
    build device -DCMAKE_TOOLCHAIN_FILE="$here/../../device/arm-none-eabi.cmake" -DCMAKE_BUILD_TYPE=MinSizeRel \
        -DLINK_FATAL_WARNINGS=ON
    rm -f device.txt
    timeout 60 qemu-system-arm -M mps2-an385 -cpu cortex-m3 -display none -monitor none -serial none \
        -chardev file,id=dac,path=device.txt -semihosting-config enable=on,target=native,chardev=dac \
        -kernel device/play
    check device.txt "the Cortex-M3"
    echo "bank consumer: the Cortex-M3 under qemu played the same $(wc -l < expected.txt) levels;" \
         "flash: $(arm-none-eabi-size -A device/play | awk '$1 == ".text" || $1 == ".rodata" { n += $2 } END { print n }') bytes"
else
    echo "bank consumer: the Cortex-M3 part skipped: install gcc-arm-none-eabi and qemu-system-arm"
fi

# IMA ADPCM: a bank of one sound through the bank's own decoder, on the
# desk and on the Cortex-M3, every level as kestrel-expand -c ima4 decodes
# the codes the CMake function wrote, from the record's start.
sounds="$work/a.wav" options="-c;ima4;-r;8000;-b;8"
build ima-host
./ima-host/play > ima-played.txt
record=$(grep -o '{sounds_names + 0, [^}]*}' ima-host/sounds.c)
length=$(echo "$record" | awk -F', ' '{ print $3 + 0 }') start=$(echo "$record" | awk -F', ' '{ print $12 + 0 }')
"$bin/kestrel-expand" -c ima4 --start "$start" -b 8 -o ima.desk.wav "$(find ima-host -name sounds.bin | head -1)"
od -A n -t u1 -j 44 -v ima.desk.wav | tr -s ' ' '\n' | sed '/^$/d' | head -n "$length" > expected.txt
check ima-played.txt "IMA ADPCM on the desk"
if command -v arm-none-eabi-gcc > /dev/null && command -v qemu-system-arm > /dev/null; then
    build ima-device -DCMAKE_TOOLCHAIN_FILE="$here/../../device/arm-none-eabi.cmake" -DCMAKE_BUILD_TYPE=MinSizeRel \
        -DLINK_FATAL_WARNINGS=ON
    rm -f ima-device.txt
    timeout 60 qemu-system-arm -M mps2-an385 -cpu cortex-m3 -display none -monitor none -serial none \
        -chardev file,id=dac,path=ima-device.txt -semihosting-config enable=on,target=native,chardev=dac \
        -kernel ima-device/play
    check ima-device.txt "IMA ADPCM on the Cortex-M3"
    echo "bank consumer: IMA ADPCM played the same $length levels on the desk and the Cortex-M3 as kestrel-expand"
fi
# A folder among the SOURCES stands for its WAVE files in the order of
# their names, and a file added to it is in the bank at the next build.
mkdir -p kit
cp b.wav kit/b.wav
cp a.wav kit/a.WAV
sounds="$work/kit" options="-b;8"
build folder
[ "$(grep -o 'sounds_[ab],' folder/sounds.h | tr -d '\n')" = "sounds_a,sounds_b," ] ||
    { echo "the folder's sounds are not its WAVE files in order"; grep -n "sounds_" folder/sounds.h | head; exit 1; }
cp c.wav kit/c.wav
build folder
grep -q "sounds_c," folder/sounds.h || { echo "a file added to the folder is not in the bank"; exit 1; }
echo "bank consumer: a folder of SOURCES gave its WAVE files in order, and a file added to it at the next build"
sounds="$work/a.wav;$work/b.wav;$work/c.wav" options="-p;30000;-b;8"

# A C++-only project, a target named fw-v2, the bank added in a
# subdirectory: it builds, with the C arrays and with ASM the .S and its
# .bin, and plays the lengths the bank gives.
for f in a b c; do
    printf '%s.wav %s\n' "$f" "$(grep -o "sounds_$f"'_codes, [0-9]*u' host/sounds.c | grep -o '[0-9]*u$' | tr -d u)"
done > edges.expected
for asm in OFF ON; do
    cmake -S "$here/edges" -B edges-$asm -DKestrel_DIR="$config" -DSOUNDS="$sounds" -DEDGES_ASM=$asm > /dev/null
    cmake --build edges-$asm > edges-$asm.log 2>&1 || { cat edges-$asm.log; exit 1; }
    [ "$asm" = OFF ] || [ -e edges-ON/sounds/fw_v2_sounds.S ] || { echo "ASM made no .S"; exit 1; }
    ./edges-$asm/fw-v2 > edges.txt
    cmp -s edges.txt edges.expected || { echo "the C++ project's bank differs"; diff edges.txt edges.expected; exit 1; }
done
echo "bank consumer: a C++-only project, a target named fw-v2 and a bank added in a subdirectory all build," \
     "with C arrays and with ASM"

# Two banks of one NAME in one binary folder: configuring stops and says
# which target has it, for two targets, for one target twice and for two
# calls without NAME.  In two folders the name is allowed, and each
# target gets its own bank.
same_name() {  # case, then the line cmake must print
    local status=0
    cmake -S "$here/same-name" -B same-name-$1 -DKestrel_DIR="$config" -DSOUNDS="$sounds" -DCASE=$1 \
        > same-name-$1.log 2>&1 || status=$?
    [ "$status" != 0 ] || { echo "$1: two banks of one NAME configured"; cat same-name-$1.log; exit 1; }
    # CMake wraps a long message: the words are compared, not the lines.
    tr -s ' \n' '  ' < same-name-$1.log | grep -qF "$2" ||
        { echo "$1: cmake did not say: $2"; cat same-name-$1.log; exit 1; }
}
same_name targets "kestrel_add_sound_bank: NAME sounds is already the bank of target fw-a in this folder; give one of them another NAME"
same_name target "kestrel_add_sound_bank: NAME sounds is already the bank of target fw-a in this folder; give one of them another NAME"
same_name defaults "kestrel_add_sound_bank: NAME fw_c_sounds is already the bank of target fw-c in this folder; give one of them another NAME"
cmake -S "$here/same-name" -B same-name-folders -DKestrel_DIR="$config" -DSOUNDS="$sounds" -DCASE=folders > /dev/null
cmake --build same-name-folders > same-name-folders.log 2>&1 || { cat same-name-folders.log; exit 1; }
[ "$(./same-name-folders/fw-a)" = 3 ] && [ "$(./same-name-folders/other/fw-b)" = 1 ] ||
    { echo "banks of one NAME in two folders were mixed"; exit 1; }
echo "bank consumer: two banks of one NAME in one folder stop configuring with the reason; in two folders each builds"

# A sound named k;x.wav: with Ninja the bank has it, and is made again when
# it changes; a makefile cannot depend on it, and configuring says so.
cp b.wav 'k;x.wav'
status=0
cmake -G "Unix Makefiles" -S "$here/semicolon" -B semicolon-make -DKestrel_DIR="$config" -DSOUND_DIR="$work" \
    > semicolon-make.log 2>&1 || status=$?
[ "$status" != 0 ] && tr -s ' \n' '  ' < semicolon-make.log |
    grep -qF "kestrel_add_sound_bank(fw): the sound $work/k;x.wav has a ; in its path, which a makefile cannot depend on; rename it, or build with Ninja" ||
    { echo "a makefile's bank with k;x.wav did not stop with the reason"; cat semicolon-make.log; exit 1; }
if command -v ninja > /dev/null; then
    cmake -G Ninja -S "$here/semicolon" -B semicolon-ninja -DKestrel_DIR="$config" -DSOUND_DIR="$work" > /dev/null
    cmake --build semicolon-ninja > semicolon-ninja.log 2>&1 || { cat semicolon-ninja.log; exit 1; }
    [ "$(./semicolon-ninja/fw | tr '\n' ' ')" = "k;x.wav b.wav " ] || { echo "k;x.wav's bank:"; ./semicolon-ninja/fw; exit 1; }
    sleep 1
    touch 'k;x.wav'
    cmake --build semicolon-ninja > semicolon-ninja.log 2>&1 || { cat semicolon-ninja.log; exit 1; }
    grep -q "Making the sound bank" semicolon-ninja.log || { echo "a changed k;x.wav did not make the bank again"; exit 1; }
    echo "bank consumer: k;x.wav is a sound of the bank with Ninja; a makefile stops configuring with the reason"
else
    echo "bank consumer: k;x.wav stops a makefile's configuring with the reason; the Ninja part skipped: install ninja-build"
fi
