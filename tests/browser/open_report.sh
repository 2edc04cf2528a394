#!/usr/bin/env bash
# Opens a bank's report in headless Chromium and checks it from the page
# itself: every audio element loads and lasts its length / rate (one the
# browser refuses is a fault, with the browser's reason), every picture
# draws as many points as the page says, nothing is fetched (nor does the
# browser's own log of requests show the page asking for anything but
# itself); then takes a screenshot, which must not be blank.
# Prints the counts and the page's load time.
#
#   tests/browser/open_report.sh REPORT.html WORK_DIR
#
# The screenshot is WORK_DIR/report.png.
set -euo pipefail
report=$(cd "$(dirname "$1")" && pwd)/$(basename "$1") work=$2
browser=$(command -v chromium || command -v chromium-browser)
mkdir -p "$work"
cd "$work"
cp "$report" report.html
# Nothing that could reach the network, and no script: every src a data
# URI, every link within the page, no style sheet or font from elsewhere.
if grep -Eq '<script|<link|@import|url\(' report.html ||
    grep -oE '(src|href)="[^"]{0,5}' report.html | grep -vqE '^(src="data:|href="#)'; then
    echo "the report names something to fetch, or holds a script" >&2
    exit 1
fi

flags=(--headless --no-sandbox --disable-gpu --hide-scrollbars --allow-file-access-from-files
       --user-data-dir="$work/profile" --host-resolver-rules="MAP * ~NOTFOUND"
       # The browser's own requests (updates, sign-in, dictionaries) are not the page's.
       --disable-background-networking --disable-component-update --disable-sync --no-first-run
       --disable-features=SpellCheck,Translate,OptimizationHints,MediaRouter,AccountConsistency)
cat > check.html <<'HTML'
<!DOCTYPE html>
<html><body><pre id="result">not run</pre>
<iframe id="page" src="report.html" width="1000" height="800"></iframe>
<script>
const frame = document.getElementById('page');
frame.onload = async () => {
  const d = frame.contentDocument, w = frame.contentWindow, faults = [];
  const audios = [...d.querySelectorAll('audio')];
  // A player the browser refused may have said so before the page's load:
  // its error is kept, and one that never loads is given up on.
  const durations = await Promise.all(audios.map(a => new Promise(done => {
    if (a.readyState >= 1) return done(a.duration);
    if (a.error) return done(NaN);
    a.addEventListener('loadedmetadata', () => done(a.duration));
    a.addEventListener('error', () => done(NaN));
    setTimeout(() => done(NaN), 10000);
  })));
  audios.forEach((a, i) => {
    const want = a.dataset.samples / a.dataset.rate;
    if (!(Math.abs(durations[i] - want) < 0.0005))
      faults.push('audio ' + i + ' lasts ' + durations[i] + ' s, not ' + want +
                  (a.error ? ' (error ' + a.error.code + ': ' + a.error.message + ')' : ''));
  });
  const svgs = [...d.querySelectorAll('svg')];
  svgs.forEach((s, i) => {
    let drawn = 0;
    s.querySelectorAll('polyline, polygon').forEach(p => drawn += p.points.numberOfItems);
    if (drawn != Number(s.dataset.points))
      faults.push('picture ' + i + ' draws ' + drawn + ' points, the page says ' + s.dataset.points);
  });
  const fetched = w.performance.getEntriesByType('resource').map(e => e.name).filter(u => !u.startsWith('data:'));
  fetched.forEach(u => faults.push('fetched ' + u));
  const nav = w.performance.getEntriesByType('navigation')[0];
  document.getElementById('result').textContent = (faults.length ? 'FAIL' : 'PASS') +
    ' audio=' + audios.length + ' pictures=' + svgs.length + ' load_ms=' + Math.round(nav.loadEventEnd - nav.startTime) +
    '\n' + faults.join('\n');
};
</script></body></html>
HTML
timeout 120 "$browser" "${flags[@]}" --log-net-log="$work/net.json" --virtual-time-budget=20000 \
    --dump-dom "file://$work/check.html" 2> browser.log > dom.html || true
result=$(python3 -c 'import html, re, sys; m = re.search(r"<pre id=\"result\">(.*?)</pre>", open(sys.argv[1]).read(), re.S); print(html.unescape(m.group(1)) if m else "no result")' dom.html)
echo "$result"
case "$result" in
PASS*) ;;
*) echo "the report failed in the browser (browser's log: $work/browser.log)" >&2; exit 1 ;;
esac
# Every request the page made, as the browser's own log of its network
# shows them (the browser's own, for updates and the like, are not the
# page's: they have no origin).
python3 - net.json <<'PY'
import json, sys
log = json.load(open(sys.argv[1]))
start = log['constants']['logEventTypes']['URL_REQUEST_START_JOB']
asked = [e['params']['url'] for e in log['events']
         if e['type'] == start and e.get('params', {}).get('initiator', 'not an origin') != 'not an origin']
fetched = [u for u in asked if not u.startswith(('file:', 'data:'))]
print('requests of the page beyond its file: %d' % len(fetched))
for u in fetched:
    print('fetched ' + u)
sys.exit(1 if fetched else 0)
PY
timeout 120 "$browser" "${flags[@]}" --window-size=1000,1400 --virtual-time-budget=5000 \
    --screenshot="$work/report.png" "file://$work/report.html" 2>> browser.log > /dev/null || true
# Not blank: a PNG of many colours.
python3 - "$work/report.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
at, idat, width, height = 8, b'', 0, 0
while at < len(data):
    size, kind = struct.unpack('>I4s', data[at:at + 8])
    body = data[at + 8:at + 8 + size]
    if kind == b'IHDR':
        width, height, depth, colour = struct.unpack('>IIBB', body[:10])
    elif kind == b'IDAT':
        idat += body
    at += 12 + size
raw = zlib.decompress(idat)
colours = set(raw[i:i + 3] for i in range(0, min(len(raw), 4_000_000), 97))
print('screenshot: %dx%d, %d colours sampled' % (width, height, len(colours)))
sys.exit(0 if len(colours) > 20 else 1)
PY
