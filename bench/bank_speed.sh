#!/usr/bin/env bash
# kestrel-bank against the pipeline it replaces: banks of 10, 100 and 1,000
# short sounds (0.5 s of 44.1 kHz 16-bit stereo, made by the project's
# generator), 100 float sounds (3 s of 96 kHz 32-bit stereo, made by sox),
# one of 10 minutes and one of 60 minutes of 48 kHz stereo, 100 short
# sounds with --report and with --preview, and 1,000 with --report, each
# resampled to 8000 Hz, the bank's files made anew each run;
# against a shell loop of sox to 8000 Hz mu-law and xxd -i over the same
# files, and the same loop run in parallel (xargs -P, one job a processor).
#
#   bench/bank_speed.sh [runs]
#
# Needs a build (make; BUILD names another build folder), sox, xxd and GNU
# time (/usr/bin/time).  For each case the three run in turn, `runs` times
# (default 5); the ratios are taken run by run, so that the machine's drift
# cancels, and their medians printed, with each command's median wall
# seconds and peak memory (MiB, the largest process).  JOBS sets the bank's
# -j (default: one a processor, as kestrel-bank takes it).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
build=$(cd "${BUILD:-build}" 2>/dev/null && pwd || echo "${BUILD:-build}")
[ -x "$build/kestrel-bank" ] || make all BUILD="$build" > /dev/null
dir=${BENCH_DIR:-/tmp/kestrel-bench}/bank
cores=$(nproc)
jobs=${JOBS:+-j $JOBS}
mkdir -p "$dir/short" "$dir/float" "$dir/long" "$dir/out"
for i in $(seq -w 1 1000); do
    f=$dir/short/s$i.wav
    [ -f "$f" ] || "$build/make_wave" -d 0.5 -r 44100 -c 2 -f $((200 + 10#$i % 300 * 7)) "$f"
done
for i in $(seq -w 1 100); do
    f=$dir/float/f$i.wav
    [ -f "$f" ] || sox -n -r 96000 -c 2 -e floating-point -b 32 "$f" synth 3 sine $((100 + 10#$i * 37)) gain -3
done
[ -f "$dir/long/l.wav" ] || "$build/make_wave" -d 600 -r 48000 -c 2 -f 440 "$dir/long/l.wav"
[ -f "$dir/long/h.wav" ] || "$build/make_wave" -d 3600 -r 48000 -c 2 -f 440 "$dir/long/h.wav"
cd "$dir"

# The inputs of each case, and the bank's own options.
files_of() {
    case $1 in
    10) ls short/s00[0-9]*.wav | head -n 10 ;;
    100 | report | preview) ls short/s0*.wav | head -n 100 ;;
    1000 | report1000) ls short/*.wav ;;
    float) ls float/*.wav ;;
    long) echo long/l.wav ;;
    hour) echo long/h.wav ;;
    esac
}
options_of() {
    case $1 in
    report | report1000) echo "--report out/r.html" ;;
    preview) echo "--preview out/pv" ;;
    esac
}
# One input through sox and xxd -i, as the loop takes it.
one() {
    local f=$1 name
    name=$(basename "${f%.wav}")
    sox "$f" -r 8000 -c 1 -e u-law -b 8 -t raw "out/ul/$name"
    (cd out/ul && xxd -i "$name") > "out/ul/$name.c"
}
export -f one

loop() {
    mkdir -p out/ul
    for f in $(files_of "$case"); do one "$f"; done
    cat out/ul/*.c > out/loop.c
}
parallel() {
    mkdir -p out/ul
    files_of "$case" | xargs -P "$cores" -I{} bash -c 'one {}'
    cat out/ul/*.c > out/loop.c
}
# Wall seconds and peak KiB of one run of a function, on one line: the
# bank as the one command it is, the loops as the shell scripts they are.
measure() {
    local s e
    if [ "$1" = bank ]; then
        # Made anew, as the loops make their files: a file already there
        # with the same bytes would be compared and left, not written.
        rm -rf out/bank.c out/bank.h out/r.html out/pv
        # shellcheck disable=SC2046,SC2086 # words on purpose
        set -- "$build/kestrel-bank" $jobs -q -r 8000 $(options_of "$case") -o out/bank.c $(files_of "$case")
        s=$EPOCHREALTIME
        /usr/bin/time -f %M -o out/peak "$@" > /dev/null
    else
        s=$EPOCHREALTIME
        /usr/bin/time -f %M -o out/peak bash -c "$(declare -f files_of options_of one loop parallel);
            build='$build' case='$case' cores='$cores'; $1" > /dev/null
    fi
    e=$EPOCHREALTIME
    rm -rf out/ul out/pv
    echo "${e/./} ${s/./} $(tail -n 1 out/peak)" | awk '{ printf "%.6f %d\n", ($1 - $2) / 1e6, $3 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", v[int((NR + 1) / 2)] }'; }

echo "| case | kestrel-bank s | MiB | sox loop s | MiB | parallel sox s | MiB | loop ÷ bank | parallel ÷ bank |"
echo "|---|---|---|---|---|---|---|---|---|"
for case in 10 100 1000 float long hour report preview report1000; do
    measure bank > /dev/null  # warm the page cache and the programs
    bt=() bm=() lt=() lm=() pt=() pm=() lr=() pr=()
    for ((i = 0; i < runs; i++)); do
        read -r t m < <(measure bank); bt+=("$t") bm+=("$m")
        read -r u n < <(measure loop); lt+=("$u") lm+=("$n")
        read -r v o < <(measure parallel); pt+=("$v") pm+=("$o")
        lr+=("$(awk -v a="$u" -v b="$t" 'BEGIN { print a / b }')")
        pr+=("$(awk -v a="$v" -v b="$t" 'BEGIN { print a / b }')")
    done
    mib() { printf '%s\n' "$@" | median | awk '{ printf "%.1f", $1 / 1024 }'; }
    echo "| $case | $(printf '%s\n' "${bt[@]}" | median) | $(mib "${bm[@]}") | $(printf '%s\n' "${lt[@]}" | median) |" \
        "$(mib "${lm[@]}") | $(printf '%s\n' "${pt[@]}" | median) | $(mib "${pm[@]}") |" \
        "$(printf '%s\n' "${lr[@]}" | median) | $(printf '%s\n' "${pr[@]}" | median) |"
done
