#!/usr/bin/env bash
# A bank's report opened in a real browser, headless Chromium, by
# open_report.sh: a bank of a few tones at several rates, one shorter than
# the picture is wide, one stereo and one 8-bit; then a bank of sounds at
# rates below those a browser plays.
#
#   tests/browser/report_test.sh KESTREL_BANK MAKE_WAVE WORK_DIR [SCREENSHOT]
#
# SCREENSHOT, when given, is where the screenshot is copied (the README's
# is made so).  Exits 77 (skipped) without chromium, unless
# KESTREL_BROWSER_REQUIRED=1.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bank=$1 make_wave=$2 work=$3 keep=${4:-}
rm -rf "$work"
mkdir -p "$work"
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ] || ! command -v python3 > /dev/null; then
    echo "report browser test skipped: chromium or python3 not found; install them with: apt-get install chromium python3" |
        tee "$work/skipped"
    [ "${KESTREL_BROWSER_REQUIRED:-0}" = 1 ] && exit 1
    exit 77
fi
cd "$work"
mkdir sounds
# Tones at several rates, one shorter than the picture is wide, stereo and
# 8-bit among them.
"$make_wave" -d 0.6 -r 22050 -f 220 sounds/low.wav
"$make_wave" -d 0.3 -r 44100 -c 2 -f 880 -a 1.0 sounds/loud.wav
"$make_wave" -d 0.05 -r 8000 -b 8 -f 1000 sounds/click.wav
"$make_wave" -d 1.2 -r 16000 -f 3000 -a 0.05 sounds/quiet_hiss.wav
"$bank" -q -r 8000 -b 8 --report report.html -o bank.c sounds/*.wav

"$here/open_report.sh" report.html "$work/browser"

# Sounds at rates below those a browser plays WAVE at, each at its own: the
# page's players repeat each sample, and must load and last as long.
mkdir slow
"$make_wave" -d 0.5 -r 1000 -f 50 slow/hum.wav
"$make_wave" -d 0.4 -r 2999 -b 8 -f 300 slow/buzz.wav
"$bank" -q -b 8 --report slow.html -o slow.c slow/*.wav
grep -q 'played at 3000 Hz, each sample repeated 3 times' slow.html
grep -q 'played at 5998 Hz, each sample repeated 2 times' slow.html
"$here/open_report.sh" slow.html "$work/browser-slow"
if [ -n "$keep" ]; then
    cp "$work/browser/report.png" "$keep"
fi
