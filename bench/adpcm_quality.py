#!/usr/bin/python3
"""The sound of kestrel's 4-bit IMA ADPCM against ffmpeg's and sox's.

    bench/adpcm_quality.py [BUILD] [--search N,N,...] [--rates 8000,16000] [--keep DIR]

Needs the bench driver (cmake --build BUILD --target ima4_encode), numpy,
scipy, sox, ffmpeg and espeak-ng (apt-get install python3-scipy sox ffmpeg
espeak-ng).

The sounds, made at each rate (8000 and 16000 Hz) so that each is its own
reference: espeak-ng sentences in several voices and speeds, and sox's
effects (a chirp, noise bursts, square and sawtooth waves, drum-like
decays, plucked strings, silence with clicks, quiet tones).

The coders, every one played by a standard IMA ADPCM decoder written here
(not the coders' own):
  - kestrel ima4 at each search level asked (default 0, 2 and 4), and -1:
    the nearest code each sample, from step index 0;
  - ffmpeg -c:a adpcm_ima_wav -trellis 8;
  - sox -e ima-adpcm.
Their WAVE files hold blocks of block-align bytes: a 4-byte header (the
block's first sample as an int16, the step index as a byte, a reserved
byte), then the codes of the block's other samples, two a byte, the earlier
in the low nibble (mono: the 4-byte groups of the format follow each other).

The figure: in-band SNR, as an AC-coupled output plays it: within 20 Hz to
0.85 of the Nyquist frequency, the DC of both the input and what is played
taken off and the band cut from the DFT of the whole sound, in dB; per
sound and the median of each coder at each rate, and each sound's worst
difference from ffmpeg's trellis.  The CPU time per second of audio: for
kestrel the encode call alone (the driver's clock); for ffmpeg and sox the
run's CPU time less that of the same command writing 16-bit PCM instead.
"""
import os
import resource
import struct
import subprocess
import sys
import tempfile
import wave

import numpy as np

here = os.path.dirname(os.path.abspath(__file__))

STEPS = [
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80, 88, 97,
    107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796,
    876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428,
    4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350,
    22385, 24623, 27086, 29794, 32767]
MOVES = [-1, -1, -1, -1, 2, 4, 6, 8]


def ima_decode(nibbles, predictor, index):
    """The standard IMA ADPCM decoder: the samples of a run of codes."""
    out = np.empty(len(nibbles), dtype=np.int32)
    for i, c in enumerate(nibbles):
        size = STEPS[index]
        diff = size >> 3
        if c & 4:
            diff += size
        if c & 2:
            diff += size >> 1
        if c & 1:
            diff += size >> 2
        predictor = predictor - diff if c & 8 else predictor + diff
        predictor = -32768 if predictor < -32768 else 32767 if predictor > 32767 else predictor
        index = min(88, max(0, index + MOVES[c & 7]))
        out[i] = predictor
    return out


def nibbles_of(data):
    b = np.frombuffer(data, dtype=np.uint8)
    return np.stack([b & 15, b >> 4], axis=1).reshape(-1).tolist()


def read_ima_wave(path, n):
    """The first n samples of a mono IMA ADPCM WAVE file (format 0x11)."""
    with open(path, "rb") as f:
        b = f.read()
    assert b[:4] == b"RIFF" and b[8:12] == b"WAVE"
    at, fmt, data = 12, None, None
    while at + 8 <= len(b):
        tag, size = b[at:at + 4], struct.unpack("<I", b[at + 4:at + 8])[0]
        body = b[at + 8:at + 8 + size]
        if tag == b"fmt ":
            fmt = body
        elif tag == b"data":
            data = body
        at += 8 + size + (size & 1)
    format_tag, channels, _, _, align, bits = struct.unpack("<HHIIHH", fmt[:16])
    assert format_tag == 0x11 and channels == 1 and bits == 4, (format_tag, channels, bits)
    out = []
    for k in range(0, len(data) - 3, align):
        block = data[k:k + align]
        predictor, index = struct.unpack("<hB", block[:3])
        assert 0 <= index <= 88
        out.append(np.array([predictor], dtype=np.int32))
        out.append(ima_decode(nibbles_of(block[4:]), predictor, index))
    return np.concatenate(out)[:n]


def read_pcm(path):
    with wave.open(path) as w:
        assert w.getsampwidth() == 2 and w.getnchannels() == 1
        return np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64), w.getframerate()


def write_pcm(path, rate, x):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(np.clip(np.round(x), -32768, 32767).astype("<i2").tobytes())


def in_band_snr(x, y, rate):
    """SNR within 20 Hz to 0.85 of Nyquist, both signals' DC taken off."""
    x = x - x.mean()
    y = np.asarray(y, dtype=np.float64)
    y = y - y.mean()
    f = np.fft.rfftfreq(len(x), 1.0 / rate)
    band = (f >= 20) & (f <= 0.85 * rate / 2)
    X, E = np.fft.rfft(x)[band], np.fft.rfft(x - y)[band]
    s, e = np.sum(np.abs(X) ** 2), np.sum(np.abs(E) ** 2)
    return 10 * np.log10(s / e) if e > 0 else 200.0


def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def run(cmd):
    before = children_cpu()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return children_cpu() - before


SENTENCES = [
    ("en", 160, "The quick brown fox jumps over the lazy dog, and the five boxing wizards jump quickly."),
    ("en+f3", 210, "Sound for small chips: every byte of flash counts, so each code must carry its weight."),
    ("en-us+m3", 120, "Please stand clear of the doors. The next station is Central Square."),
    ("de", 150, "Zwei flinke Boxer jagen die quirlige Eva und ihren Mops durch Sylt."),
    ("fr+f2", 250, "Portez ce vieux whisky au juge blond qui fume, puis revenez vite."),
]


def effects(rate):
    """sox synth effects: name and the arguments after `sox -n -r R -b 16 -c 1 OUT`."""
    top = int(0.8 * rate / 2)
    return [
        ("chirp", ["synth", "3", "sine", "50/%d" % top, "vol", "0.7"]),
        ("noise-bursts", ["synth", "0.25", "whitenoise", "vol", "0.6", "fade", "q", "0.005", "0.25", "0.2",
                          "pad", "0", "0.25", "repeat", "3"]),
        ("pink-noise", ["synth", "2", "pinknoise", "vol", "0.5"]),
        ("square", ["synth", "2", "square", "220", "vol", "0.5"]),
        ("sawtooth", ["synth", "2", "sawtooth", "110", "vol", "0.6"]),
        ("kick", ["synth", "0.4", "sine", "150/40", "fade", "q", "0", "0.4", "0.38", "vol", "0.95",
                  "pad", "0", "0.1", "repeat", "3"]),
        ("snare", ["synth", "0.2", "whitenoise", "lowpass", "5000", "fade", "q", "0", "0.2", "0.19",
                   "vol", "0.7", "pad", "0", "0.3", "repeat", "3"]),
        ("pluck", ["synth", "2", "pluck", "A2", "pluck", "E3", "pluck", "A3", "remix", "-", "vol", "0.3"]),
        ("quiet-tone", ["synth", "2", "sine", "440", "vol", "0.003"]),
        ("soft-tone", ["synth", "2", "sine", "1000", "vol", "0.03"]),
    ]


def make_sounds(work, rate):
    names = []
    for voice, speed, text in SENTENCES:
        name = "speech-%s-%d" % (voice, speed)
        raw = os.path.join(work, name + "-raw.wav")
        subprocess.run(["espeak-ng", "-v", voice, "-s", str(speed), "-w", raw, text], check=True)
        subprocess.run(["sox", raw, "-r", str(rate), "-b", "16", "-c", "1", os.path.join(work, "%s-%d.wav" % (name, rate)),
                        "norm", "-1"], check=True)
        names.append(name)
    for name, args in effects(rate):
        subprocess.run(["sox", "-n", "-r", str(rate), "-b", "16", "-c", "1", os.path.join(work, "%s-%d.wav" % (name, rate))]
                       + args, check=True)
        names.append(name)
    # Silence with clicks: single samples and short pulses of both signs.
    x = np.zeros(2 * rate)
    for k, at in enumerate(range(rate // 10, len(x) - 10, rate // 4)):
        x[at:at + 1 + k % 3] = 24000 if k % 2 else -20000
    write_pcm(os.path.join(work, "clicks-%d.wav" % rate), rate, x)
    names.append("clicks")
    return names


def main():
    args = sys.argv[1:]
    build = os.path.join(here, "..", "build")
    searches = [0, 2, 4]
    rates = [8000, 16000]
    keep = None
    while args:
        a = args.pop(0)
        if a == "--search":
            searches = [int(s) for s in args.pop(0).split(",")]
        elif a == "--rates":
            rates = [int(s) for s in args.pop(0).split(",")]
        elif a == "--keep":
            keep = args.pop(0)
        else:
            build = a
    driver = os.path.join(os.path.abspath(build), "ima4_encode")
    if not os.path.exists(driver):
        sys.exit("no %s: cmake --build %s --target ima4_encode" % (driver, build))
    work = keep or tempfile.mkdtemp(prefix="kestrel-adpcm-")
    os.makedirs(work, exist_ok=True)
    coders = ["kestrel s%d" % s for s in searches] + ["nearest", "ffmpeg trellis 8", "sox"]
    for rate in rates:
        names = make_sounds(work, rate)
        snr = {c: [] for c in coders}
        cpu = {c: 0.0 for c in coders}
        seconds = 0.0
        for name in names:
            src = os.path.join(work, "%s-%d.wav" % (name, rate))
            x, r = read_pcm(src)
            assert r == rate
            seconds += len(x) / rate
            for c, s in [("kestrel s%d" % s, s) for s in searches] + [("nearest", -1)]:
                base = os.path.join(work, "%s-%d-%s" % (name, rate, c.replace(" ", "")))
                out = subprocess.run([driver, str(s), src, base + ".ima4", base + ".start", base + ".wav"], check=True,
                                     capture_output=True, text=True).stdout.split()
                cpu[c] += float(out[2])
                with open(base + ".ima4", "rb") as f:
                    codes = nibbles_of(f.read())[:len(x)]
                with open(base + ".start") as f:
                    start = int(f.read())
                y = ima_decode(codes, 0, start)
                # The driver's decode (the coder's own) plays the same samples.
                assert np.array_equal(y, read_pcm(base + ".wav")[0]), (name, c)
                snr[c].append(in_band_snr(x, y, rate))
            for c, cmd, plain in [
                    ("ffmpeg trellis 8", ["ffmpeg", "-v", "error", "-y", "-i", src, "-c:a", "adpcm_ima_wav", "-trellis", "8"],
                     ["ffmpeg", "-v", "error", "-y", "-i", src, "-c:a", "pcm_s16le"]),
                    ("sox", ["sox", src, "-e", "ima-adpcm"], ["sox", src, "-e", "signed", "-b", "16"])]:
                out = os.path.join(work, "%s-%d-%s.wav" % (name, rate, c.split()[0]))
                pcm = os.path.join(work, "%s-%d-%s-pcm.wav" % (name, rate, c.split()[0]))
                cpu[c] += run(cmd + [out]) - run(plain + [pcm])
                snr[c].append(in_band_snr(x, read_ima_wave(out, len(x)), rate))
        print("\n%d Hz: in-band SNR (20 Hz - %d Hz), dB" % (rate, int(0.85 * rate / 2)))
        width = max(len(n) for n in names)
        print("%-*s" % (width, "sound") + "".join("%18s" % c for c in coders))
        for i, name in enumerate(names):
            print("%-*s" % (width, name) + "".join("%18.2f" % snr[c][i] for c in coders))
        print("%-*s" % (width, "median") + "".join("%18.2f" % np.median(snr[c]) for c in coders))
        ref = np.array(snr["ffmpeg trellis 8"])
        print("%-*s" % (width, "worst vs ffmpeg")
              + "".join("%18.2f" % np.min(np.array(snr[c]) - ref) for c in coders))
        worst = ["%s" % names[int(np.argmin(np.array(snr[c]) - ref))] for c in coders]
        print("%-*s" % (width, "  (on)") + "".join("%18s" % w[:17] for w in worst))
        print("%-*s" % (width, "CPU s / s audio") + "".join("%18.5f" % (cpu[c] / seconds) for c in coders))
        print("(%.1f s of audio in %d sounds)" % (seconds, len(names)))


if __name__ == "__main__":
    main()
