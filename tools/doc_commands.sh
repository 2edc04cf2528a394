#!/usr/bin/env bash
# Runs every shell command of the README (its code blocks marked sh or
# console: in a console block the lines after "$ ") and of the manual
# pages' EXAMPLES, as written, with the built programs first on the PATH,
# and reports each that fails.
#
#   tools/doc_commands.sh [--long] [BUILD]
#
# BUILD (default build) holds kestrel, kestrel-expand, kestrel-bank and
# make_wave. The commands of one README section, or of one manual page,
# run in turn in a folder of their own under a scratch folder, laid out
# with the WAVE files the text assumes (kick.wav, sounds/*.wav, ...) made
# by make_wave, and with HOME there, so that ~/.local is the scratch
# folder's. A block whose info string names a file (```asm sound.S) is
# written to that file for the commands after it. The sections "Two
# commands" and "Install" run in a copy of the checkout's tracked files.
# aplay is stood in for by a check that it is given a WAVE file, since no
# sound card is to be had. Commands that install as root are skipped and
# say why; make test and make package run only with --long.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
long=
if [ "${1:-}" = --long ]; then long=yes; shift; fi
build=$(cd "${1:-$root/build}" && pwd)
for program in kestrel kestrel-expand kestrel-bank make_wave; do
    [ -x "$build/$program" ] || { echo "doc_commands: no $build/$program: build first" >&2; exit 2; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrel-doc.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export PATH="$build:$scratch/bin:$PATH" HOME="$scratch/home" CMAKE_BUILD_PARALLEL_LEVEL="$(nproc 2>/dev/null || echo 2)"
mkdir -p "$HOME" "$scratch/bin"
cat > "$scratch/bin/aplay" <<'END'
#!/bin/sh
# Stands in for aplay: what it is given (a file, or standard input) must be
# a WAVE file, which is read to its end.
if [ $# -gt 0 ]; then exec < "$1"; fi
[ "$(head -c 4)" = RIFF ] && cat > /dev/null
END
chmod +x "$scratch/bin/aplay"

# The files the text assumes, made once and copied into each folder.
fixture=$scratch/fixture
mkdir -p "$fixture/sounds"
(
    cd "$fixture"
    make_wave -d 0.4 -r 22050 -f 220 kick.wav
    make_wave -d 0.3 -r 44100 -f 330 snare.wav
    make_wave -d 0.5 -r 44100 -f 440 -a 0.5 tom.wav
    make_wave -d 0.5 -f 440 tone.wav
    for name in a b c; do make_wave -d 0.2 -f 500 "$name.wav"; done
    make_wave -d 0.4 -r 44100 -f 110 sounds/kick.wav
    make_wave -d 0.581 -r 22050 -f 660 sounds/go.wav
    make_wave -d 0.2 -r 44100 -c 2 -f 880 sounds/snare.wav
    kestrel -o kick.bin kick.wav
    kestrel -o c.bin c.wav
    kestrel -l -p 20000 -s 11025 -o tom.bin tom.wav
    if command -v sox > /dev/null; then sox kick.wav kick.flac
    elif command -v ffmpeg > /dev/null; then ffmpeg -loglevel error -i kick.wav kick.flac
    fi
    cp -r "$root/docs/play_sounds" .
) > "$scratch/fixture.log" 2>&1 || { cat "$scratch/fixture.log" >&2; exit 2; }

checkout=$scratch/checkout
mkdir -p "$checkout"
git -C "$root" ls-files -z --cached --others --exclude-standard |
    (cd "$root" && xargs -0 cp --parents -t "$checkout" --)

# Prints the README's blocks as records, each ended by a NUL:
# "cmd", the section, the command; or "file", the section, the file's name,
# a newline and its text.
readme_items() {
    awk '
        function out(kind, text) { printf "%s\t%s\t%s%c", kind, section, text, 0 }
        !fence && /^## / { section = substr($0, 4); next }
        !fence && /^ *```[a-z]/ {
            fence = 1; indent = index($0, "`") - 1
            info = substr($0, indent + 4); split(info, word, " ")
            lang = word[1]; file = word[2]; body = ""; command = ""
            next
        }
        fence && /^ *``` *$/ {
            fence = 0
            if (file != "") out("file", file "\n" body)
            next
        }
        fence {
            line = substr($0, indent + 1)
            if (file != "") { body = body line "\n"; next }
            if (lang != "sh" && lang != "console") next
            if (command == "") {
                if (lang == "console") { if (line !~ /^\$ /) next; line = substr(line, 3) }
                if (line ~ /^ *(#|$)/) next
            }
            command = command line
            if (command ~ /\\$/) { command = command "\n"; next }
            out("cmd", command); command = ""
        }
    ' "$root/README.md"
}

# The same for the "$ " lines of each manual page's EXAMPLES, its roff
# escapes undone; the section is the page's name.
man_items() {
    local page
    for page in "$root"/man/*.1; do
        awk -v section="$(basename "$page")" '
            /^\.Sh / { examples = ($2 == "EXAMPLES"); next }
            !examples { next }
            { line = $0; sub(/^\.Dl /, "", line) }
            line ~ /^\$ / {
                line = substr(line, 3)
                gsub(/\\\(dq/, "\"", line); gsub(/\\\(aq/, "\047", line)
                gsub(/\\-/, "-", line); gsub(/\\e/, "\\", line)
                printf "cmd\t%s\t%s%c", section, line, 0
            }
        ' "$page"
    done
}

# Why a command is not run here, or nothing.
skip_reason() {
    case "$1" in
    sudo\ *) echo "installs as root" ;;
    make\ test*|make\ package*) [ -n "$long" ] || echo "a whole build: run with --long" ;;
    esac
    local tool
    for tool in arm-none-eabi-gcc arm-none-eabi-objcopy espeak-ng ffmpeg soxi xxd; do
        case "$1" in
        *"$tool "*) command -v "$tool" > /dev/null || echo "needs $tool" ;;
        esac
    done
}

passed=0 failed=0 skipped=0 folder= last_section=
while IFS=$'\t' read -r -d '' kind section text; do
    if [ "$section" != "$last_section" ]; then
        last_section=$section
        if [ "$section" = "Two commands" ] || [ "$section" = "Install" ]; then
            folder=$checkout
        else
            folder=$scratch/$(printf '%s' "$section" | tr -c 'A-Za-z0-9.-' _)
            mkdir -p "$folder"
            cp -r "$fixture/." "$folder"
        fi
    fi
    if [ "$kind" = file ]; then
        printf '%s' "${text#*$'\n'}" > "$folder/${text%%$'\n'*}"
        continue
    fi
    reason=$(skip_reason "$text")
    if [ -n "$reason" ]; then
        printf 'skipped (%s) [%s]: %s\n' "$reason" "$section" "$text"
        skipped=$((skipped + 1))
        continue
    fi
    if (cd "$folder" && timeout 600 bash -c "$text") < /dev/null > "$scratch/run.log" 2>&1; then
        printf 'ok [%s]: %s\n' "$section" "$text"
        passed=$((passed + 1))
    else
        printf 'FAILED (status %s) [%s]: %s\n' "$?" "$section" "$text"
        sed 's/^/    /' "$scratch/run.log" | tail -n 20
        failed=$((failed + 1))
    fi
done < <(readme_items; man_items)

echo "doc_commands: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
