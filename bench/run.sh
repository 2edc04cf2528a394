#!/usr/bin/env bash
# Kestrel against cat, ffmpeg and sox on one large file held in the page
# cache, and on a batch of small files.
#
#   bench/run.sh [runs]
#
# Needs a build (make) and, for the comparisons, ffmpeg and sox
# (apt-get install ffmpeg sox; each is skipped when missing).  The files are
# made by the project's own generator in $BENCH_DIR (default
# /tmp/kestrel-bench) and are never committed.  Every output goes to the
# same disk as the input and is removed before each run, so each run writes
# a fresh file.  Prints medians of wall time, the ratios and peak memory.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
build=${BUILD:-build}
dir=${BENCH_DIR:-/tmp/kestrel-bench}
kestrel=$build/kestrel
make_wave=$build/make_wave
[ -x "$kestrel" ] && [ -x "$make_wave" ] || make all >/dev/null
mkdir -p "$dir"

big=$dir/big.wav
if [ ! -f "$big" ]; then
    echo "making $big (16-bit stereo, 44100 Hz, about 400 MB)" >&2
    "$make_wave" -d 2268 -r 44100 -c 2 -b 16 -f 440 "$big"
fi
cat "$big" > /dev/null  # into the page cache

# Median wall time in seconds of running "$@" $runs times, the output
# removed before each run.
median() {
    local times=() i s e
    for ((i = 0; i < runs; i++)); do
        rm -f "$dir"/out.*
        s=$(date +%s%N)
        "$@" > /dev/null 2>&1 || true
        e=$(date +%s%N)
        times+=($((e - s)))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { printf "%.3f", t[int((NR + 1) / 2)] / 1e9 }'
}

# Peak resident memory in KiB of one run of "$@".
peak_kib() {
    rm -f "$dir"/out.*
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ { print $2 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "Machine: $(nproc) cores, $(uname -m); $(date -u +%F)"
echo "Input: $(stat -c %s "$big") bytes of 16-bit stereo PCM, $runs runs each"
echo
printf '%-40s %10s %10s %12s\n' "command" "median s" "x cat" "peak KiB"
t_cat=$(median sh -c "cat '$big' > /dev/null")
printf '%-40s %10s %10s %12s\n' "cat FILE > /dev/null" "$t_cat" "1.00" "-"
t_k=$(median "$kestrel" -o "$dir/out.bin" "$big")
printf '%-40s %10s %10s %12s\n' "kestrel -o out.bin FILE" "$t_k" "$(ratio "$t_k" "$t_cat")" \
    "$(peak_kib "$kestrel" -o "$dir/out.bin" "$big")"
t_kl=$(median "$kestrel" -l -s 25000000 -o "$dir/out.bin" "$big")
printf '%-40s %10s %10s %12s\n' "kestrel -l -s 25000000 -o out.bin FILE" "$t_kl" "$(ratio "$t_kl" "$t_cat")" "-"
if command -v ffmpeg > /dev/null; then
    t_f=$(median ffmpeg -nostdin -y -i "$big" -f mulaw -ac 1 "$dir/out.raw")
    printf '%-40s %10s %10s %12s\n' "ffmpeg -i FILE -f mulaw -ac 1 out.raw" "$t_f" "$(ratio "$t_f" "$t_cat")" \
        "$(peak_kib ffmpeg -nostdin -y -i "$big" -f mulaw -ac 1 "$dir/out.raw")"
    echo "kestrel is $(ratio "$t_f" "$t_k") times faster than ffmpeg"
fi
if command -v sox > /dev/null; then
    t_s=$(median sox "$big" -e mu-law -b 8 -c 1 -t raw "$dir/out.raw")
    printf '%-40s %10s %10s %12s\n' "sox FILE -e mu-law -c 1 out.raw" "$t_s" "$(ratio "$t_s" "$t_cat")" \
        "$(peak_kib sox "$big" -e mu-law -b 8 -c 1 -t raw "$dir/out.raw")"
    echo "kestrel is $(ratio "$t_s" "$t_k") times faster than sox"
fi

# A batch: 200 one-second files, one kestrel run against one sox per file.
batch=$dir/batch
if [ ! -d "$batch" ]; then
    mkdir -p "$batch"
    for i in $(seq -w 1 200); do
        "$make_wave" -d 1 -r 44100 -c 2 -f $((200 + 10#$i * 5)) "$batch/s$i.wav"
    done
fi
echo
echo "Batch: 200 one-second 16-bit stereo files"
t_kb=$(median sh -c "cd '$batch' && '$(pwd)/$kestrel' s*.wav")
printf '%-40s %10s\n' "kestrel s*.wav (one process)" "$t_kb"
if command -v sox > /dev/null; then
    t_sb=$(median sh -c "cd '$batch' && for f in s*.wav; do sox \"\$f\" -e mu-law -b 8 -c 1 -t raw \"\${f%.wav}.raw\"; done")
    printf '%-40s %10s\n' "sox, one process per file" "$t_sb"
    echo "kestrel is $(ratio "$t_sb" "$t_kb") times faster than sox on the batch"
fi
# Damaged and padded files: a data chunk that declares 1 GiB and holds
# 1 MB must end at once; a LIST chunk of 300 MB is skipped at reading speed.
short=$dir/short.wav
padded=$dir/padded.wav
[ -f "$short" ] || "$make_wave" -d 5.9 -r 44100 -c 2 -T 1073741824 "$short"
[ -f "$padded" ] || "$make_wave" -d 1 -r 44100 -c 2 -L 300000000 "$padded"
cat "$padded" > /dev/null
echo
echo "Damaged and padded files"
printf '%-40s %10s %10s %12s
' "file" "median s" "x cat" "peak KiB"
t_c=$(median sh -c "cat '$short' > /dev/null")
t_sh=$(median "$kestrel" -o "$dir/out.bin" "$short")
printf '%-40s %10s %10s %12s
' "data declares 1 GiB, holds 1 MB" "$t_sh" "$(ratio "$t_sh" "$t_c")" \
    "$(peak_kib "$kestrel" -o "$dir/out.bin" "$short")"
t_c=$(median sh -c "cat '$padded' > /dev/null")
t_p=$(median "$kestrel" -o "$dir/out.bin" "$padded")
printf '%-40s %10s %10s %12s
' "LIST of 300 MB before 1 s of data" "$t_p" "$(ratio "$t_p" "$t_c")" \
    "$(peak_kib "$kestrel" -o "$dir/out.bin" "$padded")"

rm -f "$dir"/out.* "$batch"/*.bin "$batch"/*.raw
