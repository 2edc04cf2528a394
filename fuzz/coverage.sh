#!/bin/bash
# Line and branch coverage of the library code that each fuzz target links
# (the command-line files apart: each program's own, and options.cpp,
# which reads their options), over the committed corpora: builds the
# targets with clang's source-based coverage in build-coverage/, runs
# every input once, and prints a table per target, then the calls of each
# frame kernel of each processor level.
#   fuzz/coverage.sh [extra corpus folder of fuzz_convert ...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-coverage
flags="-fprofile-instr-generate -fcoverage-mapping"
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DKESTREL_FUZZ=ON -DKESTREL_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" > /dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_convert fuzz_expand fuzz_bank > /dev/null

library='src/'
apart='(_cli|_main|options)\.cpp$'

run() {
    local target=$1
    shift
    rm -f "$build/$target".profraw
    LLVM_PROFILE_FILE="$build/$target.profraw" "$build/$target" -runs=0 -close_fd_mask=3 "$@" > /dev/null 2>&1
    llvm-profdata merge -sparse "$build/$target.profraw" -o "$build/$target.profdata"
    echo "== $target: lines and branches covered, by file"
    llvm-cov report "$build/$target" -instr-profile="$build/$target.profdata" |
        awk -v lib="$library" -v apart="$apart" '
            index($1, lib) && $1 !~ apart {
                sub(".*" lib, "", $1)
                printf "%-18s %7s of %5d lines %8s of %4d branches\n", $1, $10, $8, $13, $11
                lines += $8; lmiss += $9; branches += $11; bmiss += $12
            }
            END {
                printf "%-18s %6.2f%% of %5d lines %7.2f%% of %4d branches\n", "library", \
                    100 * (lines - lmiss) / lines, lines, 100 * (branches - bmiss) / branches, branches
            }'
}

run fuzz_convert fuzz/corpus "$@"
run fuzz_expand fuzz/corpus-expand
run fuzz_bank fuzz/corpus-bank

echo "== fuzz_convert: the frame kernels of each level, lines run of lines"
echo "   (base: the portable level's, and SSE4.1's beside its look-up; wide: AVX2's)"
llvm-cov report -show-functions "$build/fuzz_convert" -instr-profile="$build/fuzz_convert.profdata" \
    src/frames.cpp src/frames_x86.cpp src/frames_loops.h 2>/dev/null |
    awk '/^frames(_x86)?\.cpp:_Z/ { sub(/^[^:]*:/, "", $1); printf "%9s   %s\n", $5 - $6 "/" $5, $1 }' |
    c++filt -p | sed -E 's/\(anonymous namespace\):://g; s/^( *[0-9]+\/[0-9]+   )(int|long|unsigned long) /\1/' |
    grep -v 'operator()' | sort -k2 -u
