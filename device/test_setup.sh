# What the device tests share, sourced by them with $work and $build set:
# a test skipped, saying what to install, when its tools are missing (77,
# or 1 where KESTREL_DEVICE_REQUIRED=1, as in CI), and this build installed
# into a prefix of the test's own, whose programs ($bin) and CMake package
# ($config) it uses.

# skip_without WHAT "PACKAGES" TOOL ...
skip_without() {
    local what=$1 packages=$2 tool
    local missing=()
    shift 2
    for tool in "$@"; do
        command -v "$tool" > /dev/null || missing+=("$tool")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "$what skipped: $(printf '%s\n' "${missing[@]}" | sort -u | tr '\n' ' ')not found; install them with:" \
         "apt-get install $packages" | tee "$work/skipped"
    [ "${KESTREL_DEVICE_REQUIRED:-0}" = 1 ] && exit 1
    exit 77
}

# install_build: the build in $work/prefix; sets bin and config, and goes
# into $work.
install_build() {
    cmake --install "$build" --prefix "$work/prefix" > /dev/null
    bin=$work/prefix/bin
    config=$(dirname "$(find "$work/prefix" -name KestrelConfig.cmake | head -1)")
    cd "$work"
}
