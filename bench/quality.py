#!/usr/bin/python3
"""The sound a chip plays from an 8 kHz bank, on inputs made here.

    bench/quality.py [BUILD]      (default build; needs numpy and scipy,
                                   sox and ffmpeg: apt-get install
                                   python3-scipy sox ffmpeg)

Every figure compares what is played with the input mixed to mono,
band-limited and resampled to 8000 Hz by a long Kaiser-window FIR (the
reference), each pipeline at the delay that suits it best (within 20
samples).

1. Through a DAC of 8, 10 and 12 bits.  Each coder of CODERS, as
   `kestrel-bank -r 8000 -b BITS -c NAME` writes it, with and without -f,
   played as its --preview files say the chip plays it (with -f at full
   scale: scaled back by each sound's peak_level from the bank's record, so
   that every pipeline is compared at the input's level, with no fitted
   gain).  Against it, sox's 8-bit linear (`-D -e unsigned -b 8`, no dither)
   and sox's mu-law (`-e u-law`, decoded to 16 bits by sox), each put
   through a DAC of the same width that rounds to the nearest level:
   level = min(2^b - 1, floor((s + 32768) / 2^(16-b) + 0.5)), played as
   level x 2^(16-b) - 32768.
   - in-band SNR: as an AC-coupled output plays it, within 20 Hz to 0.85 of
     the new Nyquist frequency (3.4 kHz), both signals' DC taken off and the
     band cut from the DFT of the whole sound, in dB.  The ranking and the
     medians are of this figure.
   - the loudest pause: of the 20 ms windows where the reference stays below
     -60 dBFS (RMS), the one where the played sound, its mean taken off, is
     loudest: its RMS in dBFS (at least -120); "-" where an input has no
     pause.
   - whole-band SNR (0 to 4 kHz, DC in), only as a median for information:
     DC, which an AC-coupled output never plays, and the band above 3.4 kHz,
     where each resampler rolls off its own way, weigh in it, so it ranks
     nothing.
   A build that refuses -c NAME is given -l for linear and its default for
   mulaw; a coder it refuses is skipped, and the run says so.

2. Signed 16-bit samples, as before the DAC: kestrel-bank -r 8000 (its
   default coder) against sox's and ffmpeg's 8000 Hz mu-law, through their
   own decoders:
   - SNR within 0 to 3.6 kHz (0.9 of the new Nyquist frequency), in dB.
   - aliasing: a 20 Hz - 20 kHz sweep; the output's power while the sweep is
     above 4.2 kHz (where nothing should be heard) against its power while
     the sweep is between 100 Hz and 3 kHz, in dB.
   - 3 kHz: the level of a 3 kHz tone against that of a 1 kHz tone, in dB.

The inputs (speech-like, music, a sweep, a -30 dBFS passage, 24-bit 96 kHz
music, two tones, and a sentence of espeak-ng where it is installed) are
made with numpy from fixed seeds: the figures repeat.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import wave

import numpy as np
from scipy import fft as sfft
from scipy import signal

# The coders of kestrel-bank measured through the DACs, each chosen with
# -c NAME; auto lets the bank choose the coder of each sound.
CODERS = ["mulaw", "linear", "pcm8", "pcm8s2", "auto"]
# The widths of the DACs the chip plays through.
WIDTHS = [8, 10, 12]

RATE = 8000
here = os.path.dirname(os.path.abspath(__file__))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build"))
bank = os.path.join(build, "kestrel-bank")


def write_wave(path, rate, channels, bits, x):
    """x: float samples in -1..1, frames x channels."""
    x = np.clip(np.asarray(x, dtype=np.float64).reshape(-1, channels), -1, 1 - 2.0 ** (1 - bits))
    ints = np.round(x * 2.0 ** (bits - 1)).astype(np.int64)
    if bits == 16:
        data = ints.astype("<i2").tobytes()
    else:  # 24: three little-endian bytes a sample
        u = (ints & 0xFFFFFF).astype("<u4").tobytes()
        data = b"".join(u[i:i + 3] for i in range(0, len(u), 4))
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(bits // 8)
        w.setframerate(rate)
        w.writeframes(data)
    return x.mean(axis=1)  # the mono mix, as every pipeline takes it


def write_float_wave(path, rate, channels, x):
    """32-bit floating-point samples (format tag 3), as sound editors export."""
    x = np.asarray(x, dtype=np.float64).reshape(-1, channels)
    data = x.astype("<f4").tobytes()
    fmt = struct.pack("<HHIIHHH", 3, channels, rate, rate * 4 * channels, 4 * channels, 32, 0)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data)
    return x.mean(axis=1)


def speech(rng, rate=22050, seconds=4.0):
    """Voiced syllables (a glottal pulse train through moving formants) and
    fricatives (high-passed noise, with energy above 4 kHz)."""
    n = int(rate * seconds)
    t = np.arange(n) / rate
    pitch = 120 + 40 * np.sin(2 * np.pi * 0.7 * t) + 15 * np.sin(2 * np.pi * 3.1 * t)
    phase = np.cumsum(pitch / rate)
    pulses = np.diff(np.floor(phase), prepend=0.0)
    voiced = signal.lfilter([1.0], [1.0, -0.97], pulses)
    out = np.zeros(n)
    vowels = [(730, 1090, 2440), (270, 2290, 3010), (300, 870, 2240), (530, 1840, 2480), (660, 1720, 2410)]
    seg = int(0.25 * rate)
    for k, start in enumerate(range(0, n - seg, seg)):
        part = np.arange(start, start + seg)
        if k % 3 == 2:  # a fricative
            noise = rng.standard_normal(seg)
            b, a = signal.butter(4, 3500 / (rate / 2), "high")
            out[part] += 0.25 * signal.lfilter(b, a, noise) * np.hanning(seg)
            continue
        y = voiced[part]
        for f, bw in zip(vowels[k % len(vowels)], (80, 100, 120)):
            r = np.exp(-np.pi * bw / rate)
            y = signal.lfilter([1 - r], [1, -2 * r * np.cos(2 * np.pi * f / rate), r * r], y) * 3
        out[part] += y * np.hanning(seg)
    return 0.5 * out / np.max(np.abs(out))


def music(rng, rate, seconds=5.0, channels=2):
    """Chords of rich tones, a bass line and hi-hat noise, in stereo."""
    n = int(rate * seconds)
    t = np.arange(n) / rate
    out = np.zeros((n, channels))
    chords = [(261.6, 329.6, 392.0), (220.0, 277.2, 329.6), (174.6, 220.0, 261.6), (196.0, 246.9, 293.7)]
    beat = int(rate * seconds / 8)
    for k in range(8):
        part = slice(k * beat, (k + 1) * beat)
        tt = t[part] - t[part][0]
        env = np.exp(-tt * 1.5)
        for j, f in enumerate(chords[k % 4]):
            tone = sum(np.sin(2 * np.pi * f * h * tt + j) / h ** 1.2 for h in range(1, 40) if f * h < rate / 2.2)
            out[part, j % channels] += 0.2 * env * tone
        bass = np.sin(2 * np.pi * chords[k % 4][0] / 2 * tt)
        out[part, :] += 0.3 * (env * bass)[:, None]
        for hit in range(4):
            h0 = hit * beat // 4
            m = min(beat // 8, beat - h0)
            b, a = signal.butter(2, 6000 / (rate / 2), "high")
            hat = signal.lfilter(b, a, rng.standard_normal(m)) * np.exp(-np.arange(m) / (0.01 * rate))
            out[k * beat + h0:k * beat + h0 + m, hit % channels] += 0.15 * hat
    return 0.7 * out / np.max(np.abs(out))


def sweep(rate=44100, seconds=8.0):
    t = np.arange(int(rate * seconds)) / rate
    f0, f1 = 20.0, 20000.0
    k = np.log(f1 / f0) / seconds
    return 0.5 * np.sin(2 * np.pi * f0 * (np.exp(k * t) - 1) / k), f0 * np.exp(k * t)


def reference(mono, rate):
    """The input band-limited to 0.95 of the new Nyquist frequency and
    resampled by a long Kaiser-window FIR: beta 14 (about 135 dB down), its
    transition 80 Hz wide on either side of the cutoff."""
    g = np.gcd(rate, RATE)
    up, down = RATE // g, rate // g
    beta, width = 14.0, 80.0
    attenuation = beta / 0.1102 + 8.7
    taps = int((attenuation - 8) / (2.285 * 2 * np.pi * width / (rate * up))) | 1
    h = signal.firwin(taps, 0.95 / max(up, down), window=("kaiser", beta))  # resample_poly scales it by up
    return signal.resample_poly(mono * 32768, up, down, window=h)


def read_played(path):
    """A WAVE file of PCM samples in the 16-bit scale: 8-bit ones are a DAC's
    levels, offset binary, each level 256 of the 16-bit steps."""
    with wave.open(path) as w:
        width, channels, n = w.getsampwidth(), w.getnchannels(), w.getnframes()
        data = w.readframes(n)
    if width == 1:
        x = (np.frombuffer(data, dtype=np.uint8).astype(np.float64) - 128) * 256
    else:
        x = np.frombuffer(data, dtype="<i2").astype(np.float64)
    return x.reshape(-1, channels).mean(axis=1)


def dac(s, bits):
    """16-bit samples as a DAC of that many bits plays them, rounding each to
    the nearest of its levels."""
    step = 2.0 ** (16 - bits)
    levels = np.minimum(2 ** bits - 1, np.floor((np.asarray(s, dtype=np.float64) + 32768) / step + 0.5))
    return levels * step - 32768


def coder_options(name, probe, work):
    """The options that choose coder name, and a note for the run (None when
    all went as asked): -c NAME, or, from a build that refuses -c, -l for
    linear and nothing for mulaw; None for the options when the build takes
    neither."""
    source = os.path.join(work, "probe.c")
    tried = [["-c", name]] + {"linear": [["-l"]], "mulaw": [[]]}.get(name, [])
    refusal = None
    for options in tried:
        r = subprocess.run([bank, "-q", "-r", str(RATE)] + options + ["-o", source, probe], capture_output=True,
                           text=True)
        if r.returncode == 0:
            if options != tried[0]:
                return options, "-c %s refused (%s): %s instead" % (name, refusal, " ".join(options) or "the default")
            return options, None
        if refusal is None:
            refusal = (r.stderr.strip().splitlines() or ["status %d" % r.returncode])[0]
    return None, "-c %s refused (%s): skipped" % (name, refusal)


def bank_records(source):
    """The bank's record of each sound, in the order of its inputs, as dicts
    of the fields its header declares (peak_level among them)."""
    header = open(os.path.splitext(source)[0] + ".h").read()
    body = re.search(r"struct q_sound \{(.*?)\};", header, re.S).group(1)
    fields = re.findall(r"(\w+);", re.sub(r"/\*.*?\*/", "", body, flags=re.S))
    text = open(source).read()
    rows = re.search(r"q_sounds\[q_count\] = \{(.*?)\n\};", text, re.S).group(1)
    records = []
    for row in re.findall(r"\{([^{}]*)\}", rows):
        values = [v.strip() for v in row.split(",")]
        records.append(dict(zip(fields, values)))
    return records


def bank_table(stdout):
    """The bank's table on standard output: a dict of the columns of each
    sound's row, by the sound's name."""
    lines = stdout.splitlines()
    rows = {}
    for i, line in enumerate(lines):
        if line.startswith("sound "):
            head = re.split(r"\s{2,}", line.strip())
            for row in lines[i + 1:]:
                cells = re.split(r"\s{2,}", row.strip())
                if len(cells) != len(head):
                    break
                rows[cells[0]] = dict(zip(head, cells))
            break
    return rows


def kestrel_played(sounds, options, work, bits=None, fit=False):
    """One bank of sounds [(key, path)], its coder chosen by options: for
    each key what the chip plays (its preview, in the 16-bit scale; with -f
    scaled back to the input's level by the sound's peak_level) and the
    bank's own row of it."""
    run = tempfile.mkdtemp(dir=work)
    source, previews = os.path.join(run, "bank.c"), os.path.join(run, "preview")
    args = [bank, "-r", str(RATE)] + options + (["-b", str(bits)] if bits else []) + (["-f"] if fit else [])
    r = subprocess.run(args + ["-n", "q", "--preview", previews, "-o", source] + [p for _, p in sounds],
                       capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError((r.stderr.strip().splitlines() or ["status %d" % r.returncode])[0])
    table = bank_table(r.stdout)
    played = {}
    for (key, _), record in zip(sounds, bank_records(source)):
        name = "q_" + key
        assert record.get("codes", name).startswith(name), (name, record)
        x = read_played(os.path.join(previews, name + ".wav"))
        if fit:
            x = x * int(record["peak_level"]) / 32768
        played[key] = (x, table.get(name, {}))
    shutil.rmtree(run)
    return played


# sox dithers its mu-law (at the 14 bits it gives the law) with noise of a
# new seed each run: -R takes the same seed every time, so that the figures
# repeat.
SOX = ["sox", "-R"]


def sox_linear(path, work):
    """sox's 8-bit linear at 8000 Hz, no dither, in the 16-bit scale."""
    out = os.path.join(work, "sox-u8.wav")
    subprocess.run(SOX + [path, "-r", str(RATE), "-c", "1", "-D", "-e", "unsigned", "-b", "8", out], check=True)
    return read_played(out)


def sox_mulaw(path, work):
    """sox's 8000 Hz mu-law, decoded back to 16 bits by sox."""
    coded, decoded = os.path.join(work, "sox-ulaw.wav"), os.path.join(work, "sox-ulaw16.wav")
    subprocess.run(SOX + [path, "-r", str(RATE), "-c", "1", "-e", "u-law", coded], check=True)
    subprocess.run(SOX + [coded, "-e", "signed", "-b", "16", decoded], check=True)
    return read_played(decoded)


# Through the DACs: what a listener is given of an 8 kHz sound, from 20 Hz
# (below it an AC-coupled output plays nothing) to 0.85 of the Nyquist
# frequency (above it each resampler rolls off its own way).
LOW, HIGH = 20.0, 0.85 * RATE / 2
REACH = 20  # the delays tried, in samples either way
PAUSE = 32768 * 10 ** (-80 / 20)  # the RMS below which the reference pauses, as the bank takes it
WINDOW = RATE // 50  # 20 ms


def through_dac(out, ref):
    """out against ref: (in-band SNR, whole-band SNR, loudest pause), out at
    the delay within REACH where its in-band error is least."""
    m = len(ref)
    o = np.zeros(m)
    o[:min(m, len(out))] = out[:m]
    # The band cut from the DFT of the whole sound, padded so that no delay
    # tried wraps round; DC taken off first, so that an offset held over the
    # whole sound spreads nothing into the band.
    n = sfft.next_fast_len(m + 2 * REACH)
    O, R = sfft.rfft(o - o.mean(), n), sfft.rfft(ref - ref.mean(), n)
    f = np.fft.rfftfreq(n, 1 / RATE)
    band = (f >= LOW) & (f <= HIGH)
    # Parseval: the in-band energies, and the in-band correlation of o
    # delayed by d with ref for every d at once; the error's energy at d is
    # o's + ref's - 2 x that.
    eo, er = (2 * np.sum(np.abs(X[band]) ** 2) / n for X in (O, R))
    cross = sfft.irfft(np.where(band, O * np.conj(R), 0), n)
    delays = np.arange(-REACH, REACH + 1)
    d = delays[np.argmax(cross[delays % n])]
    noise = eo + er - 2 * cross[d % n]
    in_band = 10 * np.log10(er / noise) if noise > 0 else np.inf

    shifted = np.concatenate([o[d:], np.zeros(d)]) if d >= 0 else np.concatenate([np.zeros(-d), o[:d]])
    whole = 10 * np.log10(np.sum(ref ** 2) / np.sum((shifted - ref) ** 2))

    loudest = None
    for at in range(0, m - WINDOW + 1, WINDOW):
        if np.sqrt(np.mean(ref[at:at + WINDOW] ** 2)) < PAUSE:
            w = shifted[at:at + WINDOW]
            rms = np.sqrt(np.mean((w - w.mean()) ** 2))
            loudest = rms if loudest is None else max(loudest, rms)
    pause = np.nan if loudest is None else max(-120.0, 20 * np.log10(max(loudest, 1e-12) / 32768))
    return in_band, whole, pause


def aligned(out, ref, reach=20):
    """out shifted by the delay within reach that matches ref best, both cut
    to the same length."""
    best = None
    for d in range(-reach, reach + 1):
        o = out[d:] if d >= 0 else np.concatenate([np.zeros(-d), out])
        m = min(len(o), len(ref))
        err = np.sum((o[:m] - ref[:m]) ** 2)
        if best is None or err < best[0]:
            best = (err, o[:m], ref[:m])
    return best[1], best[2]


# The band of the signed samples' SNR: 0.9 of the new Nyquist frequency.
BAND = 0.9 * RATE / 2
band_filter = signal.firwin(1001, BAND / (RATE / 2), window=("kaiser", 14.0))


def snr(out, ref):
    """Within the band: both band-limited by the same zero-phase FIR."""
    o, r = aligned(out, ref)
    o, r = (np.convolve(v, band_filter, mode="same") for v in (o, r))
    return 10 * np.log10(np.sum(r ** 2) / np.sum((o - r) ** 2))


def aliasing(out, freq, rate):
    """Power while the sweep is above 4.2 kHz against that while it is
    between 100 Hz and 3 kHz."""
    f = freq[(np.arange(len(out)) * rate / RATE).astype(int).clip(0, len(freq) - 1)]
    above, inband = out[f > 4200], out[(f > 100) & (f < 3000)]
    return 10 * np.log10(np.mean(above ** 2) / np.mean(inband ** 2))


def level(out, f):
    """The amplitude of the tone of f Hz in out, by least squares, away from
    the ends."""
    o = out[len(out) // 10:len(out) * 9 // 10]
    n = np.arange(len(o)) / RATE
    basis = np.stack([np.sin(2 * np.pi * f * n), np.cos(2 * np.pi * f * n)], axis=1)
    coef = np.linalg.lstsq(basis, o, rcond=None)[0]
    return np.hypot(*coef)


def ffmpeg_pipeline(path, work):
    coded, decoded = os.path.join(work, "ff.ul"), os.path.join(work, "ff.raw")
    quiet = ["-hide_banner", "-loglevel", "error", "-y"]
    subprocess.run(["ffmpeg"] + quiet + ["-i", path, "-ar", str(RATE), "-ac", "1", "-f", "mulaw", coded], check=True)
    subprocess.run(["ffmpeg"] + quiet + ["-f", "mulaw", "-ar", str(RATE), "-ac", "1", "-i", coded, "-f", "s16le",
                                         decoded], check=True)
    with open(decoded, "rb") as f:
        return np.frombuffer(f.read(), dtype="<i2").astype(np.float64)


def cell(v):
    if v is None or np.isnan(v):
        return "-"
    text = "%.1f" % v
    return "0.0" if text == "-0.0" else text


def print_table(title, rows, columns, values, median=True):
    """rows [(key, label)], columns [(key, label)], values[row][column]."""
    print("\n" + title + "\n")
    print("| | " + " | ".join(label for _, label in columns) + " |")
    print("|---" * (len(columns) + 1) + "|")
    for key, label in rows:
        print("| %s | %s |" % (label, " | ".join(cell(values[key].get(c)) for c, _ in columns)))
    if median:
        print("| median | %s |" % " | ".join(cell(column_median(values, rows, c)) for c, _ in columns))


def column_median(values, rows, column):
    v = [values[key][column] for key, _ in rows if column in values[key] and not np.isnan(values[key][column])]
    return float(np.median(v)) if v else None


def main():
    started = time.monotonic()
    spent = {"kestrel-bank": 0.0, "sox": 0.0, "ffmpeg": 0.0, "references": 0.0, "figures": 0.0}

    def timed(what, f, *args, **kwargs):
        t = time.monotonic()
        try:
            return f(*args, **kwargs)
        finally:
            spent[what] += time.monotonic() - t

    rng = np.random.default_rng(8000)
    with tempfile.TemporaryDirectory() as work:
        def made(key, rate, channels, bits, x):
            path = os.path.join(work, key + ".wav")
            return path, write_wave(path, rate, channels, bits, x), rate

        # (key, label, (path, mono mix, rate)); the key names the file and
        # so the bank's sound, q_KEY.
        song = music(rng, 44100)
        inputs = [("speech", "speech, 22.05 kHz", made("speech", 22050, 1, 16, speech(rng))),
                  ("music", "music, 44.1 kHz 16-bit", made("music", 44100, 2, 16, song))]
        float_path = os.path.join(work, "musicfloat.wav")
        inputs.append(("musicfloat", "the same music, 32-bit float",
                       (float_path, write_float_wave(float_path, 44100, 2, song), 44100)))
        inputs.append(("music96", "music, 96 kHz 24-bit", made("music96", 96000, 2, 24, music(rng, 96000))))
        if shutil.which("espeak-ng"):
            voice = os.path.join(work, "voice.wav")
            subprocess.run(["espeak-ng", "-w", voice, "Kestrel turns a folder of sounds into a bank for small "
                            "players and chips, at the rate the chip plays."], check=True)
            with wave.open(voice) as w:
                rate = w.getframerate()
                mono = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2") / 32768.0
            inputs.insert(1, ("voice", "espeak-ng voice, %.5g kHz" % (rate / 1000), (voice, mono, rate)))
        quiet = music(np.random.default_rng(30), 44100) * 10 ** (-30 / 20) / 0.7
        inputs.append(("quiet", "-30 dBFS passage", made("quiet", 44100, 2, 16, quiet)))
        sweep_x, sweep_f = sweep()
        sweep_path = made("sweep", 44100, 1, 16, sweep_x)[0]
        t = np.arange(44100) / 44100
        tone1 = made("tone1k", 44100, 1, 16, 0.5 * np.sin(2 * np.pi * 1000 * t))[0]
        tone3 = made("tone3k", 44100, 1, 16, 0.5 * np.sin(2 * np.pi * 3000 * t))[0]

        refs = {key: timed("references", reference, mono, rate) for key, _, (_, mono, rate) in inputs}
        sounds = [(key, path) for key, _, (path, _, _) in inputs]

        notes = []
        coders = []
        for name in CODERS:
            options, note = coder_options(name, tone1, work)
            if note:
                notes.append("kestrel-bank: " + note)
            if options is not None:
                coders.append((name, options))

        # 1. Through the DACs.
        in_band = {key: {} for key, _, _ in inputs}
        whole = {key: {} for key, _, _ in inputs}
        pause = {key: {} for key, _, _ in inputs}
        own = []  # (in-band SNR here, the bank's own, input, column): the two measures side by side
        chosen = {}  # by column, the coder -c auto chose for each sound, where the bank's table says
        columns = []

        def measured(key, column, out):
            t = time.monotonic()
            in_band[key][column], whole[key][column], pause[key][column] = through_dac(out, refs[key])
            spent["figures"] += time.monotonic() - t

        sox = {}
        for key, _, (path, _, _) in inputs:
            sox[key] = (timed("sox", sox_linear, path, work), timed("sox", sox_mulaw, path, work))
        for bits in WIDTHS:
            for name, options in coders:
                for fit in (False, True):
                    label = name + (" -f" if fit else "")
                    column = "%s %db" % (label, bits)
                    try:
                        played = timed("kestrel-bank", kestrel_played, sounds, options, work, bits, fit)
                    except RuntimeError as e:
                        notes.append("kestrel-bank -c %s -b %d%s failed (%s): skipped" %
                                     (name, bits, " -f" if fit else "", e))
                        continue
                    columns.append((column, column))
                    for key, (out, row) in played.items():
                        measured(key, column, out)
                        if "pause dB" in row and row.get("SNR dB", "-") not in ("-", ""):
                            own.append((in_band[key][column], float(row["SNR dB"]), key, column))
                        if name == "auto" and "coder" in row:
                            chosen.setdefault(column, {}).setdefault(row["coder"], []).append(key)
            for label, pick in (("sox u8", 0), ("sox u-law", 1)):
                column = "%s %db" % (label, bits)
                columns.append((column, column))
                for key in refs:
                    measured(key, column, dac(sox[key][pick], bits))

        rows = [(key, label) for key, label, _ in inputs]
        print("Through a DAC of %s bits: kestrel-bank -r %d -b BITS -c CODER [-f], against sox's 8-bit linear "
              "(u8) and mu-law through the same DAC" % (", ".join(map(str, WIDTHS)), RATE))
        print_table("In-band SNR, dB (20 Hz to %.0f Hz, DC off, at the input's level)" % HIGH, rows, columns,
                    in_band)
        print_table("Loudest pause, dBFS (RMS of 20 ms where the reference is below -60 dBFS)", rows, columns, pause)
        print("\nWhole-band SNR, dB (0 to 4 kHz, DC in; not ranked), medians:\n")
        print("| | " + " | ".join(label for _, label in columns) + " |")
        print("|---" * (len(columns) + 1) + "|")
        print("| median | %s |" % " | ".join(cell(column_median(whole, rows, c)) for c, _ in columns))
        print("\nBy median in-band SNR:")
        for bits in WIDTHS:
            ranked = sorted(((column_median(in_band, rows, c), c) for c, _ in columns if c.endswith(" %db" % bits)),
                            key=lambda v: -v[0])
            print("  %d bits: %s" % (bits, ", ".join("%s %.1f" % (c[:-len(" %db" % bits)], v) for v, c in ranked)))
        for column, picks in chosen.items():
            print("%s chose %s" % (column, "; ".join("%s for %s" % (c, ", ".join(keys)) for c, keys in picks.items())))
        if own:
            worst = max(own, key=lambda v: abs(v[0] - v[1]))
            print("kestrel-bank's own SNR column against the in-band SNR here: %d sounds, within %.2f dB (%s, %s)" %
                  (len(own), abs(worst[0] - worst[1]), worst[2], worst[3]))

        # 2. Signed samples: the bank's default coder against sox's and
        # ffmpeg's mu-law, and the resamplers' aliasing.
        default = next((o for n, o in coders if n == "mulaw"), [])
        aside = sounds + [("sweep", sweep_path), ("tone1k", tone1), ("tone3k", tone3)]
        k_plain = timed("kestrel-bank", kestrel_played, aside, default, work)
        k_fit = timed("kestrel-bank", kestrel_played, [("quiet", dict(sounds)["quiet"])], default, work, None, True)
        pipelines = [("kestrel-bank -r 8000", lambda key, path: k_plain[key][0]),
                     ("sox -r 8000 -e u-law", lambda key, path: timed("sox", sox_mulaw, path, work)),
                     ("ffmpeg -ar 8000 -f mulaw", lambda key, path: timed("ffmpeg", ffmpeg_pipeline, path, work))]
        signed = {}
        for label, run in pipelines:
            column = signed.setdefault(label, {})
            for key, name, (path, _, _) in inputs:
                column[name] = snr(run(key, path), refs[key])
            if label.startswith("kestrel"):
                column["-30 dBFS passage, kestrel -f"] = snr(k_fit["quiet"][0], refs["quiet"])
            column["aliasing"] = aliasing(run("sweep", sweep_path), sweep_f, 44100)
            column["3 kHz"] = 20 * np.log10(level(run("tone3k", tone3), 3000) / level(run("tone1k", tone1), 1000))

    print("\nSigned 16-bit samples: kestrel-bank -r %d (default coder) against sox's and ffmpeg's mu-law\n" % RATE)
    print("| | " + " | ".join(label for label, _ in pipelines) + " |")
    print("|---" * (len(pipelines) + 1) + "|")
    names = [name for _, name, _ in inputs] + ["-30 dBFS passage, kestrel -f", "aliasing", "3 kHz"]
    for c in names:
        unit = "dB against 1 kHz" if c == "3 kHz" else "dB" if c == "aliasing" else "dB SNR"
        print("| %s (%s) | %s |" % (c, unit, " | ".join(cell(signed[label].get(c)) if c in signed[label] else ""
                                                        for label, _ in pipelines)))
    for note in notes:
        print(note)
    print("\ntime: %.1f s (%s)" % (time.monotonic() - started,
                                  ", ".join("%s %.1f s" % (k, v) for k, v in spent.items())), file=sys.stderr)


if __name__ == "__main__":
    main()
