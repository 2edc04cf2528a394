#!/usr/bin/env bash
# Kestrel against the I/O floor of each job, cat, ffmpeg and sox, on files
# held in the page cache.
#
#   bench/run.sh [runs]
#
# The floor (bench/floor.c, built here with cc) does only the I/O of the
# same job: it reads the input with 256 KiB read() calls and writes one byte
# per frame (or per group of frames) to a file created or truncated the same
# way, converting nothing.  Each row runs Kestrel, the floor and cat in
# turn, `runs` times (default 11): the ratio to the floor is taken pair by
# pair, so that the machine's drift cancels, and its median is printed with
# its range.  Outputs exist before each run and are truncated by it, as on
# a user's second run; the batch is also run with its outputs removed.
#
# Needs a build (make; BUILD names another build folder, relative or
# absolute) and a C compiler; ffmpeg and sox are compared where installed
# (apt-get install ffmpeg sox).  The files are made by the project's own
# generator in $BENCH_DIR (default /tmp/kestrel-bench; with the outputs
# about 2.4 GB) and never committed.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-11}
build=$(cd "${BUILD:-build}" 2>/dev/null && pwd || echo "${BUILD:-build}")
dir=${BENCH_DIR:-/tmp/kestrel-bench}
kestrel=$build/kestrel
expand=$build/kestrel-expand
make_wave=$build/make_wave
[ -x "$kestrel" ] && [ -x "$make_wave" ] || make all BUILD="$build" > /dev/null
mkdir -p "$dir"
floor=$dir/floor
cc -O2 -o "$floor" bench/floor.c

# name, make_wave options: 400 MB of 16-bit stereo, 200 MB of the others.
make_input() {
    [ -f "$dir/$1" ] || "$make_wave" -r 44100 "${@:2}" "$dir/$1"
}
make_input big.wav -d 2268 -c 2 -b 16
make_input mono16.wav -d 2268 -c 1 -b 16
make_input mono8.wav -d 4536 -c 1 -b 8
make_input stereo8.wav -d 2268 -c 2 -b 8
make_input stereo24.wav -d 756 -c 2 -b 24
batch=$dir/batch
if [ ! -d "$batch" ]; then
    mkdir -p "$batch"
    for i in $(seq -w 1 200); do
        "$make_wave" -d 1 -r 44100 -c 2 -f $((200 + 10#$i * 5)) "$batch/s$i.wav"
    done
fi
cat "$dir"/*.wav "$batch"/*.wav > /dev/null  # into the page cache

# Wall seconds of one run of "$@", its output thrown away.
seconds() {
    local s=$EPOCHREALTIME
    "$@" > /dev/null 2>&1 < /dev/null || true
    local e=$EPOCHREALTIME
    echo "${e/./} ${s/./}" | awk '{ printf "%.6f", ($1 - $2) / 1e6 }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", v[int((NR + 1) / 2)] }'; }
range() { sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.2f-%.2f", lo, hi }'; }

# A row: its label, Kestrel's command, the floor's and cat's, as strings
# for eval (no shell of their own to start); $PREP, when set, runs before
# each command, untimed.
row() {
    local label=$1 k=$2 f=$3 c=$4 i tk tf tc ks=() fs=() cs=() rf=() rc=()
    for ((i = 0; i < runs; i++)); do
        [ -z "${PREP:-}" ] || eval "$PREP"
        tk=$(seconds eval "$k")
        [ -z "${PREP:-}" ] || eval "$PREP"
        tf=$(seconds eval "$f")
        tc=$(seconds eval "$c")
        ks+=("$tk") fs+=("$tf") cs+=("$tc")
        rf+=("$(awk -v a="$tk" -v b="$tf" 'BEGIN { print a / b }')")
        rc+=("$(awk -v a="$tk" -v b="$tc" 'BEGIN { print a / b }')")
    done
    printf '%-44s %8s %8s %8s %6s %10s %6s\n' "$label" \
        "$(printf '%s\n' "${ks[@]}" | median)" "$(printf '%s\n' "${fs[@]}" | median)" \
        "$(printf '%s\n' "${cs[@]}" | median)" "$(printf '%s\n' "${rf[@]}" | median)" \
        "$(printf '%s\n' "${rf[@]}" | range)" "$(printf '%s\n' "${rc[@]}" | median)"
}

echo "Machine: $(nproc) cores, $(uname -m); $(date -u +%F); medians of $runs runs in turn"
echo
printf '%-44s %8s %8s %8s %6s %10s %6s\n' "input, options" "kestrel" "floor" "cat" "÷floor" "range" "÷cat"
out=$dir/out.bin
flo=$dir/floor.bin
for job in "big.wav 4 16-bit stereo 400 MB" "mono16.wav 2 16-bit mono 200 MB" \
    "mono8.wav 1 8-bit mono 200 MB" "stereo8.wav 2 8-bit stereo 200 MB" \
    "stereo24.wav 6 24-bit stereo 200 MB"; do
    set -- $job
    row "${*:3}" "'$kestrel' -o '$out' '$dir/$1'" "'$floor' $2 '$dir/$1' '$flo'" "cat '$dir/$1' > /dev/null"
done
row "16-bit stereo 400 MB, -s 25000000" "'$kestrel' -s 25000000 -o '$out' '$dir/big.wav'" \
    "'$floor' 8 '$dir/big.wav' '$flo'" "cat '$dir/big.wav' > /dev/null"
row "16-bit stereo 400 MB through a pipe" "cat '$dir/big.wav' | '$kestrel' -o '$out' /dev/stdin" \
    "cat '$dir/big.wav' | '$floor' 4 /dev/stdin '$flo'" "cat '$dir/big.wav' | cat > /dev/null"

# The batch: one Kestrel run, one floor run over the same 200 files.
pairs=$(cd "$batch" && for f in s*.wav; do printf '%s %s ' "$f" "${f%.wav}.out"; done)
kb="(cd '$batch' && exec '$kestrel' s*.wav)"
fb="(cd '$batch' && exec '$floor' 4 $pairs)"
cb="cat '$batch'/s*.wav > /dev/null"
eval "$kb; $fb" > /dev/null
row "batch of 200 one-second files, outputs exist" "$kb" "$fb" "$cb"
PREP="rm -f '$batch'/*.bin '$batch'/*.out" row "batch of 200 one-second files, none exist" "$kb" "$fb" "$cb"

echo
echo "Peak memory (KiB, /usr/bin/time -v):"
peak_kib() { /usr/bin/time -v "$@" 2>&1 > /dev/null | awk -F': ' '/Maximum resident/ { print $2 }'; }
printf '  %-42s %8s\n' "kestrel, 16-bit stereo 400 MB" "$(peak_kib "$kestrel" -o "$out" "$dir/big.wav")"
[ -f "$dir/codes.bin" ] || head -c 1000000000 /dev/urandom > "$dir/codes.bin"
printf '  %-42s %8s\n' "kestrel-expand, 1 GB of codes" "$(peak_kib "$expand" -o "$dir/out.wav" "$dir/codes.bin")"
printf '  %-42s %8s\n' "kestrel-expand, 1 GB of codes from a pipe" \
    "$(peak_kib sh -c "cat '$dir/codes.bin' | '$expand' -o '$dir/out.wav' -")"

if command -v ffmpeg > /dev/null || command -v sox > /dev/null; then
    echo
    echo "Against general tools, 16-bit stereo 400 MB to mu-law (seconds, median of $runs):"
    t_k=$(for ((i = 0; i < runs; i++)); do seconds "$kestrel" -o "$out" "$dir/big.wav"; echo; done | median)
    printf '  %-42s %8s\n' "kestrel" "$t_k"
    if command -v ffmpeg > /dev/null; then
        t=$(for ((i = 0; i < runs; i++)); do
            seconds ffmpeg -nostdin -y -i "$dir/big.wav" -f mulaw -ac 1 "$dir/out.raw"; echo
        done | median)
        printf '  %-42s %8s  (kestrel %.1f times faster)\n' "ffmpeg -f mulaw -ac 1" "$t" \
            "$(awk -v a="$t" -v b="$t_k" 'BEGIN { print a / b }')"
    fi
    if command -v sox > /dev/null; then
        t=$(for ((i = 0; i < runs; i++)); do
            seconds sox "$dir/big.wav" -e mu-law -b 8 -c 1 -t raw "$dir/out.raw"; echo
        done | median)
        printf '  %-42s %8s  (kestrel %.1f times faster)\n' "sox -e mu-law -b 8 -c 1" "$t" \
            "$(awk -v a="$t" -v b="$t_k" 'BEGIN { print a / b }')"
    fi
fi
# Damaged and padded files: a data chunk that declares 1 GiB and holds
# 1 MB must end at once; a LIST chunk of 300 MB is skipped at reading speed.
short=$dir/short.wav
padded=$dir/padded.wav
[ -f "$short" ] || "$make_wave" -d 5.9 -r 44100 -c 2 -T 1073741824 "$short"
[ -f "$padded" ] || "$make_wave" -d 1 -r 44100 -c 2 -L 300000000 "$padded"
cat "$padded" > /dev/null
echo
echo "Damaged and padded files (seconds, median of $runs; cat of the same file):"
for job in "short data declares 1 GiB, holds 1 MB" "padded LIST of 300 MB before 1 s of data"; do
    set -- $job
    f=$dir/$1.wav
    t=$(for ((i = 0; i < runs; i++)); do seconds "$kestrel" -o "$out" "$f"; echo; done | median)
    tc=$(for ((i = 0; i < runs; i++)); do seconds cat "$f"; echo; done | median)
    printf '  %-42s %8s %8s\n' "${*:2}" "$t" "$tc"
done

rm -f "$out" "$flo" "$dir/out.wav" "$dir/out.raw" "$batch"/*.bin "$batch"/*.out
