#!/usr/bin/env bash
# Two builds against each other: the same command lines run with each, every output compared byte for byte.
#
#   bench/same_outputs.sh [-d] [-x PATTERN]... [-e FILE] [-m TEXT] [-l] OLD_BUILD NEW_BUILD WORKDIR
#
# For a change that must not change what the programs write (moving the
# sources about, a new interface between the layers): each command line of
# the matrix below is run with OLD_BUILD's kestrel, kestrel-expand and
# kestrel-bank, then with NEW_BUILD's, and its standard output, standard
# error, exit status and every file it leaves in its folder are compared
# byte for byte.  One line is printed for each command whose outputs
# differ, naming them, then "N commands, M differ"; the status is 0 when
# none differ, 1 when some do and 2 when the run could not be made.
#
#   -x PATTERN  a shell pattern of files whose contents are not compared
#               (their presence, type and mode still are), matched against
#               the path in the run folder: -x 'bank.[ch]' -x '*.h'.  May be
#               given again; SAME_OUTPUTS_EXCLUDE holds more, separated by
#               blanks.
#   -d          show a diff of the first text (stream or file) that differs.
#   -e FILE     also run the command lines of FILE, one a line, written as
#               those of the matrix below.
#   -m TEXT     run only the command lines that hold TEXT.
#   -l          list the command lines, expanded, and stop.
#
# WORKDIR/corpus holds the inputs, made on the first run with sox,
# espeak-ng and OLD_BUILD's make_wave and kestrel, and kept after (remove it
# to make it again).  Each command runs in WORKDIR/run, filled afresh from
# the corpus, so that every path a program prints or writes is the same for
# both builds; the programs are copied into WORKDIR/bin and called by their
# bare names, so that the usage texts and the report's command line do not
# carry the build folders.  What each side gave stays in WORKDIR/old and
# WORKDIR/new (the files that a command made or changed under files/).
#
# With one build as both OLD_BUILD and NEW_BUILD no command differs: the
# programs write no time, process id or random name.  The one random name
# they make, that of the bank's temporary files (.kestrel-XXXXXX), is
# masked, so that a temporary file left behind shows on one side as itself.
set -u
umask 022
export LC_ALL=C TZ=UTC

usage() {
    echo "usage: bench/same_outputs.sh [-d] [-x PATTERN]... [-e FILE] [-m TEXT] [-l] OLD_BUILD NEW_BUILD WORKDIR"
}

excluded=()
read -r -a excluded <<< "${SAME_OUTPUTS_EXCLUDE:-}"
show_diff=false extra='' only='' list_only=false
while getopts "dx:e:m:lh" opt; do
    case $opt in
    d) show_diff=true ;;
    x) excluded+=("$OPTARG") ;;
    e) extra=$OPTARG ;;
    m) only=$OPTARG ;;
    l) list_only=true ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -eq 3 ] || { usage >&2; exit 2; }
old_build=$(cd "$1" 2>/dev/null && pwd) || { echo "same_outputs.sh: no folder $1" >&2; exit 2; }
new_build=$(cd "$2" 2>/dev/null && pwd) || { echo "same_outputs.sh: no folder $2" >&2; exit 2; }
mkdir -p "$3" && work=$(cd "$3" && pwd) || exit 2
# The run clears folders of WORKDIR by name (run, bin, old, new): it takes
# only an empty folder, or one that an earlier run marked as its own.
if [ ! -e "$work/.same_outputs" ]; then
    if [ -n "$(ls -A "$work")" ]; then
        echo "same_outputs.sh: $work is not empty and not a folder of this script's; name a new one" >&2
        exit 2
    fi
    : > "$work/.same_outputs"
fi
[ -z "$extra" ] || [ -r "$extra" ] || { echo "same_outputs.sh: cannot read $extra" >&2; exit 2; }
for b in "$old_build" "$new_build"; do
    for p in kestrel kestrel-expand kestrel-bank; do
        [ -x "$b/$p" ] || { echo "same_outputs.sh: $b/$p is missing; build it first" >&2; exit 2; }
    done
done

# ---------------------------------------------------------------------------
# The corpus: real sounds from sox and espeak-ng in every sample layout the
# programs read, at the rates firmware uses, quiet and loud, and the files
# they must refuse.  Top level: integer PCM, mono and stereo, which kestrel
# and kestrel-bank both take.  float/: floating point, which only the bank
# reads.  odd/: what is refused, cut or damaged.  names/: small files whose
# names make the bank's identifiers clash or need escaping.  codes/: inputs
# of kestrel-expand.  Everything is under 2 s, so that the matrix runs in a
# minute or two.

# A 44-byte canonical WAVE header: format tag, channels, rate, bits, block
# align and data bytes, for the damaged files no tool writes.
le16() { printf '\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)); }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }
wave_header() {
    local tag=$1 channels=$2 rate=$3 bits=$4 align=$5 bytes=$6
    printf '%b' "RIFF$(le32 $((36 + bytes)))WAVEfmt $(le32 16)$(le16 "$tag")$(le16 "$channels")"
    printf '%b' "$(le32 "$rate")$(le32 $((rate * align)))$(le16 "$align")$(le16 "$bits")data$(le32 "$bytes")"
}
# Overwrite bytes of a file at an offset, to damage one field of a real file.
patch() { printf '%b' "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

make_corpus() {
    local missing=
    for t in sox espeak-ng; do
        command -v $t > /dev/null || missing="$missing $t"
    done
    if [ -n "$missing" ]; then
        echo "same_outputs.sh: the corpus needs$missing: sudo apt-get install$missing" >&2
        exit 2
    fi
    local mw=$old_build/make_wave
    [ -x "$mw" ] || mw=$new_build/make_wave
    [ -x "$mw" ] || { echo "same_outputs.sh: no make_wave in $old_build or $new_build" >&2; exit 2; }
    local c=$work/corpus.part
    rm -rf "$c"
    mkdir -p "$c"/{float,odd,names/a,names/b,codes}
    (
        set -e
        cd "$c"
        # sox -R: noise and dither the same on every run, so that a corpus
        # made again is the same corpus; -V1: the clipping asked for is not
        # warned of.
        sx() { sox -R -V1 "$@"; }

        # Speech, as espeak-ng writes it (22050 Hz, 16-bit mono), and the
        # one it writes to a pipe, whose data size is a placeholder.
        espeak-ng -w speech-en.wav "Sound bank ready."
        espeak-ng -v de -s 200 -w speech-de.wav "Guten Tag, alles klar."
        espeak-ng -v en-us+f3 -p 70 -w speech-f3.wav "Low battery."
        espeak-ng --stdout "Go." > speech-stream.wav
        # The same speech in other layouts, rates and levels.
        sx speech-en.wav -r 8000 -b 8 speech-8k-u8.wav
        sx speech-en.wav -r 11025 -b 32 speech-11k-s32.wav
        sx speech-en.wav -r 44100 -c 2 speech-44k-stereo.wav
        sx speech-de.wav -r 48000 -b 24 speech-48k-s24.wav norm -0.1
        sx speech-f3.wav speech-quiet.wav vol 0.02

        # Synthesised tones, noise, sweeps and plucks.
        sx -n -r 8000 -b 16 sine-8k.wav synth 0.5 sine 1000 vol 0.8
        sx -n -r 11025 -b 16 -c 2 square-11k-stereo.wav synth 0.4 square 440 vol 0.5
        sx -n -r 22050 -b 32 -e signed noise-22k-s32.wav synth 0.3 whitenoise vol 0.7
        sx -n -r 44100 -b 16 sweep-44k.wav synth 1 sine 100-7000 vol 0.9
        sx -n -r 48000 -b 16 -c 2 pluck-48k-stereo.wav synth 0.8 pluck C3 pluck G3
        sx -n -r 8000 -b 8 pink-8k-u8.wav synth 0.5 pinknoise vol 0.3
        sx -n -r 44100 -b 24 -c 2 saw-44k-s24-stereo.wav synth 0.4 sawtooth 220 sawtooth 330 vol 0.6
        sx -n -r 22050 -b 16 triangle-quiet.wav synth 0.5 triangle 500 vol 0.005
        sx -n -r 8000 -b 16 -c 2 brown-8k-stereo.wav synth 0.5 brownnoise vol 0.5
        sx -n -r 48000 -b 32 -e signed -c 2 sweep-48k-s32-stereo.wav synth 0.5 sine 50-15000 sine 15000-50 vol 0.7
        sx -n -r 11025 -b 16 clipped-11k.wav synth 0.3 sine 300 gain 6
        sx -n -r 22050 -b 16 tremolo-22k.wav synth 0.6 sine 440 tremolo 6 80 fade 0.05 0.6 0.2
        sx -n -r 8000 -b 16 silent.wav trim 0 0.3

        # The project's own generator: a LIST chunk of odd size before the
        # data, full and small amplitudes, every width it writes.
        "$mw" -d 0.3 -r 8000 mw-8k.wav
        "$mw" -d 0.3 -r 11025 -b 8 mw-11k-u8.wav
        "$mw" -d 0.3 -r 22050 -b 24 -c 2 mw-22k-s24-stereo.wav
        "$mw" -d 0.2 -r 48000 -b 32 -c 2 -f 3000 mw-48k-s32-stereo.wav
        "$mw" -d 0.3 -r 44100 -a 1.0 -L 33 mw-44k-list.wav
        "$mw" -d 0.3 -r 8000 -a 0.001 -f 200 mw-8k-whisper.wav
        "$mw" -d 0 -r 8000 mw-empty-data.wav

        # Floating point: the bank reads it, kestrel refuses it; one file
        # with values beyond 1.0, which the bank clips and counts.
        sx speech-en.wav -e floating-point -b 32 float/speech-f32.wav
        sx -n -r 44100 -e floating-point -b 32 -c 2 float/sine-f32-stereo.wav synth 0.3 sine 660 sine 880 vol 0.5
        sx -n -r 8000 -e floating-point -b 64 float/sine-f64.wav synth 0.3 sine 500 vol 0.9
        {
            wave_header 3 1 8000 32 4 64
            for i in 1 2 3 4; do printf '\x00\x00\x00\x40\x00\x00\x00\xc0\x00\x00\x00\x3f\x00\x00\x00\x00'; done
        } > float/over-f32.wav

        # Refused or damaged.
        sx -n -e signed -b 24 -c 3 -r 22050 odd/3ch-s24-extensible.wav synth 0.2 sine 300 sine 400 sine 500
        sx -n -b 16 -c 6 -r 8000 odd/6ch.wav synth 0.2 sine 300
        sx speech-en.wav -r 8000 -e mu-law odd/mu-law.wav
        sx speech-en.wav -r 8000 -e ima-adpcm odd/ima-adpcm.wav
        sx speech-en.wav -t aiff odd/aiff.wav
        head -c 1500 speech-en.wav > odd/cut-data.wav
        head -c 30 sine-8k.wav > odd/cut-format.wav
        head -c 8 sine-8k.wav > odd/cut-header.wav
        : > odd/empty.wav
        sx -n -t raw -r 8000 -e signed -b 16 odd/garbage.wav synth 0.1 whitenoise
        "$mw" -d 0.1 -T 100000 odd/declared-long.wav
        { printf 'RIFF\x30\x00\x00\x00WAVEdata\x04\x00\x00\x00\x01\x02\x03\x04'; wave_header 1 1 8000 16 2 0 | tail -c +13 | head -c 24; } > odd/data-first.wav
        { printf 'RIFF\x04\x00\x00\x00WAVE'; } > odd/no-data.wav
        cp sine-8k.wav odd/align-0.wav && patch odd/align-0.wav 32 '\x00\x00'
        cp sine-8k.wav odd/channels-0.wav && patch odd/channels-0.wav 22 '\x00\x00'
        cp sine-8k.wav odd/not-wave.wav && patch odd/not-wave.wav 8 'AVI '
        cp sine-8k.wav odd/rate-0.wav && patch odd/rate-0.wav 24 '\x00\x00\x00\x00'
        { wave_header 1 1 8000 36 5 50; head -c 50 /dev/zero; } > odd/bits-36.wav
        { wave_header 1 2 8000 16 20 40; head -c 40 /dev/zero; } > odd/align-20.wav

        # Names for the bank: clashes, a name the bank declares itself, one
        # that C reserves with a prefix, and bytes its strings must escape.
        for n in kick kick_codes "Hi-Hat (open)" 1 count t 'quote"s' 'back\slash' $'caf\xe9' a/x b/x; do
            sx -n -r 8000 -b 16 "names/$n.wav" synth 0.05 sine 700 vol 0.5
        done

        # Codes for kestrel-expand: kestrel's own, mu-law and linear, and
        # every byte value, none, one, and noise.
        "$old_build/kestrel" -o codes/speech.bin speech-en.wav > /dev/null
        "$old_build/kestrel" -l -o codes/speech-lin.bin speech-en.wav > /dev/null
        "$old_build/kestrel" -o codes/sweep.bin sweep-44k.wav > /dev/null
        "$old_build/kestrel" -p 1000 -o codes/quiet-p1000.bin speech-quiet.wav > /dev/null
        for ((i = 0; i < 256; i++)); do printf '%b' "\\x$(printf %02x $i)"; done > codes/all-256.bin
        : > codes/empty.bin
        printf '\x80' > codes/one.bin
        sx -n -t raw -r 8000 -e unsigned -b 8 codes/noise.bin synth 0.2 whitenoise
    ) || { echo "same_outputs.sh: making the corpus failed" >&2; exit 2; }
    mv "$c" "$work/corpus"
}

[ -d "$work/corpus" ] || make_corpus
cd "$work/corpus" || exit 2
# {wav} stands for each WAVE file and damaged file, {bin} for each code file.
mapfile -t wav_files < <(find . -path ./codes -prune -o -path ./names -prune -o -type f -printf '%P\n' | sort)
mapfile -t bin_files < <(find codes -type f | sort)

# ---------------------------------------------------------------------------
# The matrix: one command line a line, run by bash in the run folder with
# the programs first on the PATH and standard input /dev/null.  A line with
# {wav} or {bin} runs once for each such file.  Lines beginning with # and
# empty lines are skipped.
matrix() {
    cat << 'EOF'
# kestrel: usage, banner, options that stand alone.
kestrel
kestrel --help
kestrel --version
kestrel -v
kestrel --verbose sine-8k.wav
kestrel -V sine-8k.wav
kestrel -verbose sine-8k.wav
kestrel -x sine-8k.wav
kestrel -o --help sine-8k.wav
kestrel -l -o
kestrel sine-8k.wav -p
kestrel sine-8k.wav --help

# kestrel: every input with the default, verbose, linear inverted, and averaged.
kestrel {wav}
kestrel -v {wav}
kestrel -l -i {wav}
kestrel -s 300 -o sized.bin {wav}

# kestrel: the peak level.
kestrel -p 100 speech-en.wav
kestrel -p 0 speech-en.wav
kestrel -p abc speech-en.wav
kestrel -p 1 sweep-44k.wav
kestrel -p -20000 speech-en.wav
kestrel -p 16384 -l speech-44k-stereo.wav
kestrel -p 2147483647 speech-en.wav
kestrel -p 99999999999 speech-en.wav
kestrel -p ' 12x' triangle-quiet.wav
kestrel -p 500 triangle-quiet.wav
kestrel -p 500 -l triangle-quiet.wav
kestrel -p 65536 clipped-11k.wav

# kestrel: the wanted size.
kestrel -s 1 speech-en.wav
kestrel -s 0 speech-en.wav
kestrel -s 100 speech-44k-stereo.wav
kestrel -s 1000 -l pluck-48k-stereo.wav
kestrel -s 4k speech-en.wav
kestrel -s -5 speech-en.wav
kestrel -s 1000000 sine-8k.wav
kestrel -s 200 -v mw-44k-list.wav
kestrel -s 500 speech-stream.wav
kestrel -s 500 -o stdin.bin /dev/stdin < speech-stream.wav
cat speech-stream.wav | kestrel -s 500 -o pipe.bin /dev/stdin

# kestrel: several inputs, options between them, -o for all that follow.
kestrel sine-8k.wav speech-en.wav pluck-48k-stereo.wav
kestrel sine-8k.wav -l speech-en.wav -i pink-8k-u8.wav -p 9000 mw-8k.wav
kestrel -o all.bin sine-8k.wav speech-en.wav
kestrel -o all.bin sine-8k.wav sine-8k.wav
kestrel -v -o one.bin sine-8k.wav -o two.bin speech-en.wav
kestrel sine-8k.wav odd/aiff.wav speech-en.wav
kestrel odd/empty.wav odd/no-data.wav sine-8k.wav
kestrel nope.wav sine-8k.wav
kestrel odd sine-8k.wav
kestrel ./sine-8k.wav
kestrel float
mkdir kit.v2 && cp sine-8k.wav kit.v2/Tom.Wav && kestrel kit.v2/Tom.Wav
cp sine-8k.wav SHOUT.WAV && kestrel SHOUT.WAV
cp sine-8k.wav noext && kestrel noext

# kestrel: standard input, pipes and FIFOs.
kestrel - < sine-8k.wav
kestrel -o stdin.bin /dev/stdin < speech-en.wav
cat speech-44k-stereo.wav | kestrel -v -o pipe.bin /dev/stdin
cat speech-stream.wav | kestrel -o pipe.bin /dev/stdin
mkfifo f.wav && { cat sine-8k.wav > f.wav & kestrel -o f.bin f.wav; s=$?; wait; exit $s; }
mkfifo f.wav && { cat sine-8k.wav > f.wav 2> /dev/null & kestrel -o f.wav f.wav; s=$?; wait; exit $s; }

# kestrel: outputs that would destroy a file, that cannot be written, lost consoles.
kestrel -o sine-8k.wav sine-8k.wav
kestrel -o speech-en.wav sine-8k.wav speech-en.wav
cp sine-8k.wav x.bin && kestrel sine-8k.wav x.bin
kestrel sine-8k.wav > sine-8k.bin
kestrel sine-8k.wav odd/empty.wav 2> sine-8k.bin
echo keep > odd/aiff.bin && kestrel odd/aiff.wav
echo keep > odd/cut-data.bin && kestrel odd/cut-data.wav
kestrel -o /dev/full sine-8k.wav
kestrel sine-8k.wav > /dev/full
kestrel -v sine-8k.wav >&-
kestrel -o /dev/stdout sine-8k.wav >&-
kestrel -o missing/x.bin sine-8k.wav
ln -s sine-8k.wav link.wav && kestrel -o link.wav sine-8k.wav

# kestrel: each processor level gives the same codes.
KESTREL_CPU=portable kestrel -v -o p.bin speech-44k-stereo.wav saw-44k-s24-stereo.wav
KESTREL_CPU=sse41 kestrel -o s.bin speech-44k-stereo.wav saw-44k-s24-stereo.wav
KESTREL_CPU=avx2 kestrel -o a.bin speech-44k-stereo.wav saw-44k-s24-stereo.wav
KESTREL_CPU=portable kestrel -s 300 -l -o p.bin sweep-48k-s32-stereo.wav
KESTREL_CPU=sse41 kestrel -s 300 -l -o s.bin sweep-48k-s32-stereo.wav
KESTREL_CPU=bogus kestrel sine-8k.wav

# kestrel-expand: usage and bad command lines.
kestrel-expand
kestrel-expand --help
kestrel-expand -h
kestrel-expand --version
kestrel-expand -x codes/speech.bin
kestrel-expand --bogus codes/speech.bin
kestrel-expand -p abc codes/speech.bin
kestrel-expand -b
kestrel-expand -b 0 codes/speech.bin
kestrel-expand -b 17 codes/speech.bin
kestrel-expand -b abc codes/speech.bin
kestrel-expand --levels 0 codes/speech.bin
kestrel-expand -b 8 --levels 255 codes/speech.bin
kestrel-expand -r 0 codes/speech.bin
kestrel-expand -r abc codes/speech.bin
kestrel-expand -f -o out.wav codes/speech.bin
kestrel-expand -o out.wav codes/speech.bin codes/sweep.bin
kestrel-expand -

# kestrel-expand: every code file, mu-law and linear, into DAC levels.
kestrel-expand {bin}
kestrel-expand -l {bin}
kestrel-expand -b 8 -o dac.wav {bin}

# kestrel-expand: peak level, rate, widths, levels.
kestrel-expand -r 22050 codes/speech.bin
kestrel-expand -r 44100 -o sweep.wav codes/sweep.bin
kestrel-expand -p 100 codes/speech.bin
kestrel-expand -p 0 codes/speech.bin
kestrel-expand -p -5 codes/all-256.bin
kestrel-expand -p 1000 codes/quiet-p1000.bin
kestrel-expand -p 2147483647 codes/all-256.bin
kestrel-expand -l -p 5000000 codes/all-256.bin
kestrel-expand -l -p 100 codes/all-256.bin
kestrel-expand -l codes/speech-lin.bin
kestrel-expand -b 1 codes/all-256.bin
kestrel-expand -b 4 codes/all-256.bin
kestrel-expand -b 7 -l codes/all-256.bin
kestrel-expand -b 8 codes/speech.bin
kestrel-expand -b 9 codes/all-256.bin
kestrel-expand -b 12 codes/speech.bin
kestrel-expand -b 16 -l codes/all-256.bin
kestrel-expand --levels 1 codes/all-256.bin
kestrel-expand --levels 255 codes/speech.bin
kestrel-expand --levels 1000 -l codes/all-256.bin
kestrel-expand --levels 65535 codes/all-256.bin
kestrel-expand --levels 70000 codes/all-256.bin

# kestrel-expand: outputs, names that exist, standard streams.
kestrel-expand -o out.wav codes/speech.bin
kestrel-expand -o - codes/speech.bin
kestrel-expand codes/speech.bin && kestrel-expand codes/speech.bin
touch codes/speech.bin.wav && kestrel-expand -f codes/speech.bin
kestrel-expand codes/sweep.bin codes/sweep.bin.wav
kestrel-expand -o codes/speech.bin codes/speech.bin
kestrel-expand nope.bin codes/one.bin
kestrel-expand codes
kestrel-expand -o - - < codes/speech.bin
kestrel-expand -o stdin.wav - < codes/all-256.bin
cat codes/speech.bin | kestrel-expand -o pipe.wav -
cat codes/speech.bin | kestrel-expand -b 8 -o - - | cat > piped.wav; exit ${PIPESTATUS[1]}
{ dd bs=100 count=1 of=/dev/null status=none; kestrel-expand -o - -; } < codes/all-256.bin
mkfifo f.bin && { cat codes/speech.bin > f.bin & kestrel-expand -o f.wav f.bin; s=$?; wait; exit $s; }
kestrel-expand -o /dev/full codes/speech.bin
kestrel-expand -o - codes/speech.bin > /dev/full
kestrel-expand -o /dev/stdout codes/speech.bin >&-
kestrel-expand -o missing/x.wav codes/speech.bin

# kestrel-expand -t: the decoding table for every width, levels, names.
kestrel-expand -t
kestrel-expand -t -l
kestrel-expand -t -b 1
kestrel-expand -t -b 2
kestrel-expand -t -b 3
kestrel-expand -t -b 4
kestrel-expand -t -b 5
kestrel-expand -t -b 6
kestrel-expand -t -b 7
kestrel-expand -t -b 8
kestrel-expand -t -b 9
kestrel-expand -t -b 10
kestrel-expand -t -b 11
kestrel-expand -t -b 12
kestrel-expand -t -b 13
kestrel-expand -t -b 14
kestrel-expand -t -b 15
kestrel-expand -t -b 16
kestrel-expand -t -l -b 8
kestrel-expand -t -l -b 12 -p 100
kestrel-expand -t --levels 255
kestrel-expand -t --levels 1023 -l
kestrel-expand -t --levels 1
kestrel-expand -t -p 1000
kestrel-expand -t -p 1
kestrel-expand -t -p abc
kestrel-expand -t -l -p 5000000
kestrel-expand -t -n snd_table
kestrel-expand -t -n int
kestrel-expand -t -n uint8_t
kestrel-expand -t -n main
kestrel-expand -t -n _Foo
kestrel-expand -t -n 9x
kestrel-expand -t -n a__b
kestrel-expand -t -n SIZE_MAX
kestrel-expand -t -o table.h -b 8 -n dac
kestrel-expand -t -o - -l
kestrel-expand -t codes/speech.bin
kestrel-expand -t > /dev/full
kestrel-expand -t -o /dev/full

# kestrel-bank: usage and bad command lines.
kestrel-bank
kestrel-bank --help
kestrel-bank -h
kestrel-bank --version
kestrel-bank sine-8k.wav
kestrel-bank -o bank.c
kestrel-bank -x -o bank.c sine-8k.wav
kestrel-bank --bogus -o bank.c sine-8k.wav
kestrel-bank -o bank.c -r 0 sine-8k.wav
kestrel-bank -o bank.c -r -5 sine-8k.wav
kestrel-bank -o bank.c -r abc sine-8k.wav
kestrel-bank -o bank.c -s 100 -r 8000 sine-8k.wav
kestrel-bank -o bank.c -f -p 1000 sine-8k.wav
kestrel-bank -o bank.c -b 8 --levels 255 sine-8k.wav
kestrel-bank -o bank.c -b 0 sine-8k.wav
kestrel-bank -o bank.c -b 17 sine-8k.wav
kestrel-bank -o bank.c --levels 0 sine-8k.wav
kestrel-bank -o bank.c --flash abc sine-8k.wav
kestrel-bank -o bank.c -n 9x sine-8k.wav
kestrel-bank -o 9bank.c sine-8k.wav
kestrel-bank -o bank.c -p abc sine-8k.wav
kestrel-bank -o bank.c -s 4k sine-8k.wav

# kestrel-bank: the good files as one bank, with each option.
kestrel-bank -o bank.c *.wav
kestrel-bank -o bank.c *.wav float/*.wav
kestrel-bank -l -o bank.c *.wav float/*.wav
kestrel-bank -f -o bank.c *.wav float/*.wav
kestrel-bank -l -f -o bank.c *.wav
kestrel-bank -i -o bank.c *.wav
kestrel-bank -p 16384 -o bank.c *.wav
kestrel-bank -p 100 -l -o bank.c *.wav
kestrel-bank -p 0 -o bank.c speech-en.wav sine-8k.wav
kestrel-bank -p 2147483647 -o bank.c speech-en.wav sine-8k.wav
kestrel-bank -r 8000 -o bank.c *.wav float/*.wav
kestrel-bank -r 16000 -o bank.c *.wav float/*.wav
kestrel-bank -r 8000 -f -b 8 -o bank.c *.wav float/*.wav
kestrel-bank -r 22050 -l -i -o bank.c speech-en.wav speech-8k-u8.wav sine-8k.wav
kestrel-bank -r 96000 -o bank.c sine-8k.wav speech-en.wav
kestrel-bank -r 1000000 -o bank.c sine-8k.wav
kestrel-bank -r 1 -o bank.c speech-en.wav
kestrel-bank -s 2000 -o bank.c *.wav
kestrel-bank -s 100 -l -o bank.c *.wav
kestrel-bank -b 8 -o bank.c *.wav
kestrel-bank -b 12 -o bank.c *.wav
kestrel-bank -b 1 -r 8000 -o bank.c *.wav
kestrel-bank -b 16 -l -o bank.c *.wav
kestrel-bank --levels 255 -o bank.c *.wav
kestrel-bank --levels 1023 -l -f -r 8000 -o bank.c *.wav
kestrel-bank --flash 10000000 -r 8000 -o bank.c *.wav
kestrel-bank --flash 1000 -r 8000 -o bank.c *.wav
kestrel-bank --flash 1000 --report r.html -o bank.c *.wav
kestrel-bank -n sounds -o bank.c *.wav
mkdir out && kestrel-bank -n Snd -o out/bank.c speech-en.wav names/kick.wav
kestrel-bank -d -o bank.c *.wav float/*.wav
kestrel-bank --asm -o bank.c *.wav float/*.wav
kestrel-bank -a -r 8000 -b 8 -o bank.c *.wav
kestrel-bank -q -o bank.c *.wav
kestrel-bank -q -r 8000 --report r.html --preview pv -o bank.c *.wav
kestrel-bank --report r.html -o bank.c *.wav float/*.wav
kestrel-bank --report r.html -r 8000 -b 8 --flash 200000 -o bank.c *.wav float/*.wav
kestrel-bank --report r.html -f -l --levels 255 -o bank.c speech-quiet.wav triangle-quiet.wav clipped-11k.wav float/over-f32.wav
kestrel-bank --preview pv -o bank.c *.wav float/*.wav
kestrel-bank --preview pv -b 8 -r 8000 -o bank.c *.wav
kestrel-bank --preview pv -b 12 -o bank.c *.wav
kestrel-bank --preview pv --levels 255 -o bank.c *.wav
kestrel-bank --preview pv/deeper -o bank.c sine-8k.wav
kestrel-bank -a -d -f -i -l -q -r 11025 -b 10 -n kit --report r.html --preview pv -o bank.c *.wav float/*.wav
KESTREL_CPU=portable kestrel-bank -o bank.c *.wav
KESTREL_CPU=bogus kestrel-bank -o bank.c sine-8k.wav

# kestrel-bank: one sound of each file, the good and the refused.
kestrel-bank -o one.c {wav}
kestrel-bank -f -r 11025 -b 8 --report r.html --preview pv -o one.c {wav}

# kestrel-bank: bad inputs, names, and the files it writes.
kestrel-bank -o bank.c sine-8k.wav odd/cut-data.wav odd/aiff.wav
kestrel-bank -o bank.c sine-8k.wav && kestrel-bank -o bank.c sine-8k.wav odd/empty.wav
kestrel-bank -o bank.c --report r.html --preview pv sine-8k.wav && kestrel-bank --report r.html --preview pv -r 8000 -o bank.c nope.wav
kestrel-bank -o bank.c --preview pv sine-8k.wav odd/garbage.wav
kestrel-bank -o bank.c odd/*.wav
kestrel-bank -o bank.c names/kick.wav names/kick_codes.wav
kestrel-bank -o bank.c names/a/x.wav names/b/x.wav
kestrel-bank -d -o bank.c names/a/x.wav names/b/x.wav
kestrel-bank -o bank.c names/count.wav
kestrel-bank -n int8 -o bank.c names/t.wav
kestrel-bank -n _X -o bank.c names/t.wav
kestrel-bank -n a__b -o bank.c names/t.wav
kestrel-bank -n for -o bank.c names/t.wav
kestrel-bank -n '' -o bank.c names/t.wav
kestrel-bank -o bank.c names/1.wav 'names/Hi-Hat (open).wav' 'names/quote"s.wav' 'names/back\slash.wav' names/caf?.wav names/t.wav
kestrel-bank -a --report r.html --preview pv -o bank.c names/1.wav 'names/Hi-Hat (open).wav' 'names/quote"s.wav' 'names/back\slash.wav' names/caf?.wav
kestrel-bank -o bank.c names/*.wav
kestrel-bank -d -o bank.c names/*.wav names/*/*.wav
kestrel-bank -o bank.c sine-8k.wav sine-8k.wav
kestrel-bank -o sine-8k.wav sine-8k.wav
kestrel-bank -o missing/bank.c sine-8k.wav
kestrel-bank -o /dev/stdout sine-8k.wav
kestrel-bank -o 'a"b.c' sine-8k.wav
kestrel-bank -o bank.c --report /dev/full sine-8k.wav
kestrel-bank -o bank.c sine-8k.wav > /dev/full
kestrel-bank -o bank.c sine-8k.wav >&-
mkdir bank.c && kestrel-bank -o bank.c sine-8k.wav
echo old > bank.c && chmod 600 bank.c && kestrel-bank -o bank.c sine-8k.wav
ln -s real.c bank.c && kestrel-bank -o bank.c sine-8k.wav
mkfifo f.wav && { cat speech-en.wav > f.wav & kestrel-bank -f -o bank.c f.wav; s=$?; wait; exit $s; }
cat speech-en.wav | kestrel-bank -r 8000 -o bank.c /dev/stdin
EOF
}

# The command lines, expanded.
commands=()
add_line() {
    local line=$1 f
    case $line in '' | '#'*) return ;; esac
    [ -z "$only" ] || [[ $line == *"$only"* ]] || return
    if [[ $line == *'{wav}'* ]]; then
        for f in "${wav_files[@]}"; do commands+=("${line//\{wav\}/$(printf %q "$f")}"); done
    elif [[ $line == *'{bin}'* ]]; then
        for f in "${bin_files[@]}"; do commands+=("${line//\{bin\}/$(printf %q "$f")}"); done
    else
        commands+=("$line")
    fi
}
while IFS= read -r line; do add_line "$line"; done < <(matrix; [ -z "$extra" ] || cat "$extra")
if $list_only; then
    printf '%s\n' "${commands[@]}"
    exit 0
fi
[ ${#commands[@]} -gt 0 ] || { echo "same_outputs.sh: no command lines to run" >&2; exit 2; }

# ---------------------------------------------------------------------------
# Running one side.

# Every entry under the current folder, one line each, sorted by path:
# PATH, a tab, then its type and mode and, for a file, its size and MD5, for a
# link, its target.  The random part of a temporary name the bank left
# behind is masked, so that a leak shows as itself on both sides.
manifest() {
    awk -F '\t' '
        FILENAME == ARGV[1] { md5[substr($0, 35)] = substr($0, 1, 32); next }
        { split($2, t, " ") }
        t[1] == "f" { print $1 "\tf " t[2] " " t[3] " " md5[$1]; next }
        t[1] == "l" { print $1 "\tl " t[2] " " substr($2, length(t[1] t[2] t[3]) + 4); next }
        { print $1 "\t" t[1] " " t[2] }
    ' <(find . -mindepth 1 -type f -printf '%P\0' | xargs -0r md5sum -z -- | tr '\0' '\n') \
      <(find . -mindepth 1 -printf '%P\t%y %m %s %l\n') |
        sed -E 's/\.kestrel-[A-Za-z0-9]{6}\t/.kestrel-XXXXXX\t/' | sort
}

run_side() {
    local side=$1 build=$2 i out
    rm -rf "${work:?}/bin" "${work:?}/$side"
    mkdir -p "$work/bin" "$work/$side"
    cp "$build/kestrel" "$build/kestrel-expand" "$build/kestrel-bank" "$work/bin/"
    for ((i = 0; i < ${#commands[@]}; i++)); do
        out=$work/$side/$i
        mkdir -p "$out/files"
        chmod -R u+rwx "$work/run" 2> /dev/null
        rm -rf "$work/run"
        cp -a "$work/corpus" "$work/run"
        (
            cd "$work/run" &&
                exec env -i PATH="$work/bin:/usr/bin:/bin" HOME="$work" LC_ALL=C TZ=UTC \
                    timeout -k 5 20 bash -c "${commands[i]}"
        ) < /dev/null > "$out/stdout" 2> "$out/stderr"
        echo $? > "$out/status"
        (cd "$work/run" && manifest) > "$out/manifest"
        # Keep what the command made or changed, for the diff of -d.
        comm -13 "$work/corpus.manifest" "$out/manifest" | awk -F '\t' '$2 ~ /^f / { printf "%s%c", $1, 0 }' |
            (cd "$work/run" && xargs -0r cp -a --parents -t "$out/files" -- 2> /dev/null)
    done
}

(cd "$work/corpus" && manifest) > "$work/corpus.manifest"
start=$SECONDS
echo "same_outputs.sh: ${#commands[@]} commands, old: $old_build" >&2
run_side old "$old_build"
echo "same_outputs.sh: new: $new_build" >&2
run_side new "$new_build"
rm -rf "${work:?}/run" "${work:?}/bin"

# ---------------------------------------------------------------------------
# Comparing.

is_excluded() {
    local p
    for p in "${excluded[@]}"; do
        # shellcheck disable=SC2053 # unquoted: $p is a pattern, not a string
        [[ $1 == $p ]] && return 0
    done
    return 1
}

# The copy of a run's file: the one kept, else the corpus's, else none.
kept() {
    if [ -e "$work/$1/$2/files/$3" ]; then echo "$work/$1/$2/files/$3"
    elif [ -e "$work/corpus/$3" ]; then echo "$work/corpus/$3"
    else echo /dev/null; fi
}
is_text() { [ -f "$1" ] && ! LC_ALL=C grep -qaP '\x00' "$1"; }

first_text_old='' first_text_new='' first_text_what=''
note_text() {
    [ -z "$first_text_old" ] || return 0
    if is_text "$1" && is_text "$2"; then
        first_text_old=$1 first_text_new=$2 first_text_what=$3
    fi
}

differ=0
for ((i = 0; i < ${#commands[@]}; i++)); do
    o=$work/old/$i n=$work/new/$i what=()
    cmp -s "$o/status" "$n/status" || what+=("status $(cat "$o/status") -> $(cat "$n/status")")
    for s in stdout stderr; do
        if ! cmp -s "$o/$s" "$n/$s"; then
            what+=("$s")
            note_text "$o/$s" "$n/$s" "[$i] $s of: ${commands[i]}"
        fi
    done
    if ! cmp -s "$o/manifest" "$n/manifest"; then
        while IFS=$'\t' read -r path kind; do
            if [ "$kind" = contents ] && is_excluded "$path"; then continue; fi
            what+=("$path${kind:+ ($kind)}")
            [ "$kind" = contents ] && note_text "$(kept old "$i" "$path")" "$(kept new "$i" "$path")" "[$i] $path of: ${commands[i]}"
        done < <(awk -F '\t' '
            FILENAME == ARGV[1] { old[$1] = $2; next }
            { new[$1] = $2 }
            END {
                for (p in old) {
                    if (!(p in new)) { print p "\tonly old"; continue }
                    if (old[p] == new[p]) continue
                    split(old[p], a, " "); split(new[p], b, " ")
                    if (a[1] != b[1]) { print p "\ttype " a[1] " -> " b[1]; continue }
                    if (a[2] != b[2]) print p "\tmode " a[2] " -> " b[2]
                    if (substr(old[p], length(a[1] a[2]) + 3) != substr(new[p], length(b[1] b[2]) + 3))
                        print p "\t" (a[1] == "l" ? "target" : "contents")
                }
                for (p in new) if (!(p in old)) print p "\tonly new"
            }' "$o/manifest" "$n/manifest" | sort)
    fi
    if [ ${#what[@]} -gt 0 ]; then
        differ=$((differ + 1))
        line=$(printf '%s, ' "${what[@]}")
        printf 'differs [%d] %s: %s\n' "$i" "${commands[i]}" "${line%, }"
    fi
done

if $show_diff && [ -n "$first_text_old" ]; then
    echo
    echo "first text that differs, $first_text_what"
    diff -u --label old --label new "$first_text_old" "$first_text_new" | head -n 200
fi
echo "${#commands[@]} commands, $differ differ ($((SECONDS - start)) s; outputs in $work/old and $work/new)"
[ "$differ" -eq 0 ]
