#!/usr/bin/env bash
# kestrel-bank against the pipeline it replaces: a bank of 50 one-second
# sounds (44.1 kHz 16-bit stereo, made by the project's generator) resampled
# to 8000 Hz, against a shell loop of sox to 8000 Hz mu-law and xxd -i over
# the same files.
#
#   bench/bank_speed.sh [runs]
#
# Needs a build (make; BUILD names another build folder), sox and xxd.  The
# two run in turn, `runs` times (default 11); the ratio is taken pair by
# pair, so that the machine's drift cancels, and its median is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-11}
build=$(cd "${BUILD:-build}" 2>/dev/null && pwd || echo "${BUILD:-build}")
[ -x "$build/kestrel-bank" ] || make all BUILD="$build" > /dev/null
dir=${BENCH_DIR:-/tmp/kestrel-bench}/bank
mkdir -p "$dir/ul"
for i in $(seq -w 1 50); do
    [ -f "$dir/s$i.wav" ] || "$build/make_wave" -d 1 -r 44100 -c 2 -f $((200 + 10#$i * 20)) "$dir/s$i.wav"
done
cd "$dir"

bank() { "$build/kestrel-bank" -q -r 8000 -o bank.c s*.wav; }
loop() {
    for f in s*.wav; do
        sox "$f" -r 8000 -c 1 -e u-law -b 8 -t raw "ul/${f%.wav}"
        (cd ul && xxd -i "${f%.wav}")
    done > loop.c
}
seconds() {
    local s=$EPOCHREALTIME
    "$@"
    local e=$EPOCHREALTIME
    echo "${e/./} ${s/./}" | awk '{ printf "%.6f", ($1 - $2) / 1e6 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", v[int((NR + 1) / 2)] }'; }
bank; loop  # warm the page cache and the programs
bs=() ls=() rs=()
for ((i = 0; i < runs; i++)); do
    tb=$(seconds bank)
    tl=$(seconds loop)
    bs+=("$tb") ls+=("$tl") rs+=("$(awk -v a="$tl" -v b="$tb" 'BEGIN { print a / b }')")
done
echo "50 one-second sounds to 8000 Hz, medians of $runs runs in turn:"
echo "  kestrel-bank -r 8000:          $(printf '%s\n' "${bs[@]}" | median) s"
echo "  sox -r 8000 -e u-law + xxd -i: $(printf '%s\n' "${ls[@]}" | median) s"
echo "  kestrel-bank is $(printf '%s\n' "${rs[@]}" | median) times faster"
