#!/usr/bin/python3
"""The sound a chip plays from an 8 kHz bank: kestrel-bank -r 8000 against
sox's and ffmpeg's 8000 Hz mu-law, on inputs made here.

    bench/quality.py [BUILD]      (default build; needs numpy and scipy,
                                   sox and ffmpeg: apt-get install
                                   python3-scipy sox ffmpeg)

Each pipeline's codes are played back as the device plays them (kestrel's
through the bank's own decoding table, G.711 through sox's and ffmpeg's own
decoders) and compared with the input mixed to mono, band-limited and
resampled to 8000 Hz by a long Kaiser-window FIR (the reference):

- SNR: the whole sound against the reference, each pipeline at the delay
  that suits it best (within 20 samples), in dB, within the band each is
  meant to keep (0 to 3.6 kHz, 0.9 of the new Nyquist frequency: between
  that and 4 kHz each resampler rolls off in its own way).
- aliasing: a 20 Hz - 20 kHz sweep; the output's power while the sweep is
  above 4.2 kHz (where nothing should be heard) against its power while the
  sweep is between 100 Hz and 3 kHz, in dB.
- 3 kHz: the level of a 3 kHz tone against that of a 1 kHz tone, in dB.

The inputs (speech-like, music, a sweep, a -30 dBFS passage, 24-bit 96 kHz
music, two tones) are made with numpy from fixed seeds: the figures repeat.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

import numpy as np
from scipy import signal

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


def kestrel_pipeline(path, work, fit=False):
    source = os.path.join(work, "bank.c")
    args = [bank, "-q", "-r", str(RATE)] + (["-f"] if fit else []) + ["-n", "q", "-o", source, path]
    subprocess.run(args, check=True)
    text = open(source).read()
    codes = np.array([int(v, 16) for v in re.search(r"_codes\[\d+\] = \{([^}]*)\}", text).group(1).split(",")
                      if v.strip()], dtype=np.int64)
    table = np.array([int(v) for v in re.search(r"q_expand\[256\] = \{([^}]*)\}", text).group(1).split(",")
                      if v.strip()], dtype=np.float64)
    row = re.search(r"\{q_names \+ \d+, q_\w+_codes, (\d+)u, (\d+)u, (\d+)u, (\d+)u, (-?\d+), (-?\d+), (-?\d+)\}", text)
    level = int(row.group(6))
    return table[codes] * (level / 32768 if fit else 1)


def read_s16(path):
    with open(path, "rb") as f:
        return np.frombuffer(f.read(), dtype="<i2").astype(np.float64)


def sox_pipeline(path, work):
    coded, decoded = os.path.join(work, "sox.ul"), os.path.join(work, "sox.raw")
    subprocess.run(["sox", path, "-r", str(RATE), "-c", "1", "-e", "u-law", "-b", "8", "-t", "ul", coded], check=True)
    subprocess.run(["sox", "-t", "ul", "-r", str(RATE), "-c", "1", coded, "-e", "signed", "-b", "16", "-t", "raw",
                    decoded], check=True)
    return read_s16(decoded)


def ffmpeg_pipeline(path, work):
    coded, decoded = os.path.join(work, "ff.ul"), os.path.join(work, "ff.raw")
    quiet = ["-hide_banner", "-loglevel", "error", "-y"]
    subprocess.run(["ffmpeg"] + quiet + ["-i", path, "-ar", str(RATE), "-ac", "1", "-f", "mulaw", coded], check=True)
    subprocess.run(["ffmpeg"] + quiet + ["-f", "mulaw", "-ar", str(RATE), "-ac", "1", "-i", coded, "-f", "s16le",
                                         decoded], check=True)
    return read_s16(decoded)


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


# The band every pipeline is meant to keep: 0.9 of the new Nyquist
# frequency.  Between it and 4 kHz each resampler rolls off its own way,
# so a difference there says nothing of the sound.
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


def main():
    rng = np.random.default_rng(8000)
    pipelines = [("kestrel-bank -r 8000", kestrel_pipeline), ("sox -r 8000 -e u-law", sox_pipeline),
                 ("ffmpeg -ar 8000 -f mulaw", ffmpeg_pipeline)]
    with tempfile.TemporaryDirectory() as work:
        def made(name, rate, channels, bits, x):
            path = os.path.join(work, name)
            return path, write_wave(path, rate, channels, bits, x), rate

        song = music(rng, 44100)
        inputs = [("speech, 22.05 kHz", made("speech.wav", 22050, 1, 16, speech(rng)), False),
                  ("music, 44.1 kHz 16-bit", made("music.wav", 44100, 2, 16, song), False)]
        float_path = os.path.join(work, "music-float.wav")
        inputs.append(("the same music, 32-bit float", (float_path, write_float_wave(float_path, 44100, 2, song), 44100),
                       False))
        inputs.append(("music, 96 kHz 24-bit", made("music96.wav", 96000, 2, 24, music(rng, 96000)), False))
        if shutil.which("espeak-ng"):
            voice = os.path.join(work, "voice.wav")
            subprocess.run(["espeak-ng", "-w", voice, "Kestrel turns a folder of sounds into a bank for small "
                            "players and chips, at the rate the chip plays."], check=True)
            with wave.open(voice) as w:
                rate = w.getframerate()
                mono = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2") / 32768.0
            inputs.insert(1, ("espeak-ng voice, %.5g kHz" % (rate / 1000), (voice, mono, rate), False))
        quiet = music(np.random.default_rng(30), 44100) * 10 ** (-30 / 20) / 0.7
        inputs.append(("-30 dBFS passage", made("quiet.wav", 44100, 2, 16, quiet), False))
        inputs.append(("-30 dBFS passage, kestrel -f", made("quiet.wav", 44100, 2, 16, quiet), True))
        sweep_x, sweep_f = sweep()
        sweep_path = made("sweep.wav", 44100, 1, 16, sweep_x)[0]
        t = np.arange(44100) / 44100
        tone1 = made("tone1k.wav", 44100, 1, 16, 0.5 * np.sin(2 * np.pi * 1000 * t))[0]
        tone3 = made("tone3k.wav", 44100, 1, 16, 0.5 * np.sin(2 * np.pi * 3000 * t))[0]

        rows = []
        for label, run in pipelines:
            row = {"pipeline": label}
            for name, (path, mono, rate), fit in inputs:
                if fit and run is not kestrel_pipeline:
                    continue
                out = run(path, work, True) if fit else run(path, work)
                row[name] = snr(out, reference(mono, rate))
            row["aliasing"] = aliasing(run(sweep_path, work), sweep_f, 44100)
            row["3 kHz"] = 20 * np.log10(level(run(tone3, work), 3000) / level(run(tone1, work), 1000))
            rows.append(row)

    columns = [name for name, _, _ in inputs] + ["aliasing", "3 kHz"]
    print("| | " + " | ".join(label for label, _ in pipelines) + " |")
    print("|---" * (len(pipelines) + 1) + "|")
    for c in columns:
        unit = "dB against 1 kHz" if c == "3 kHz" else "dB" if c == "aliasing" else "dB SNR"
        cells = [("%.1f" % r[c]) if c in r else "" for r in rows]
        print("| %s (%s) | %s |" % (c, unit, " | ".join(cells)))


if __name__ == "__main__":
    main()
