#!/usr/bin/env bash
# The report of a 20-sound bank of real speech (espeak-ng) and drums (sox):
# its size, and its load time and checks in headless Chromium.
#
#   bench/report_size.sh BUILD_DIR [WORK_DIR]
#
# Needs espeak-ng, sox and chromium.
set -euo pipefail
build=$(cd "$1" && pwd) work=${2:-/tmp/kestrel-report-bench}
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work/sounds"
cd "$work/sounds"
i=0
for phrase in "Game over" "Level up" "Ready" "Player one" "Low battery" "Door open" \
              "Hello there" "Try again" "You win" "Mission complete"; do
    i=$((i + 1))
    espeak-ng -w "speech$i.wav" "$phrase"
done
# A kit: kick, snare, two toms, closed and open hats, a clap, a crash, a
# rimshot and a cowbell, at 44.1 kHz.
drum() { sox -n -r 44100 -b 16 -c 1 "$1.wav" synth "${@:2}"; }
drum kick 0.5 sine 120:40 fade 0 0.5 0.45 gain -3
drum snare 0.3 noise lowpass 6000 fade 0 0.3 0.28 gain -4
drum tom_high 0.4 sine 260:180 fade 0 0.4 0.38 gain -4
drum tom_low 0.5 sine 160:100 fade 0 0.5 0.48 gain -4
drum hat_closed 0.08 noise highpass 7000 fade 0 0.08 0.07 gain -6
drum hat_open 0.5 noise highpass 6000 fade 0 0.5 0.45 gain -8
drum clap 0.25 noise bandpass 1500 600 fade 0 0.25 0.22 gain -2
drum crash 1.5 noise highpass 4000 fade 0 1.5 1.45 gain -6
drum rimshot 0.1 sine 1700 fade 0 0.1 0.09 gain -3
drum cowbell 0.4 square 560 fade 0 0.4 0.35 gain -12
cd "$work"
"$build/kestrel-bank" -r 8000 -b 8 --report report.html --preview preview -o kit.c sounds/*.wav > table.txt
cat table.txt
echo "report: $(stat -c %s report.html) bytes ($(awk -v b="$(stat -c %s report.html)" 'BEGIN { printf "%.2f", b / 1048576 }') MiB) for $(ls sounds | wc -l) sounds"
"$here/../tests/browser/open_report.sh" report.html "$work/browser"
echo "screenshot: $work/browser/report.png"
