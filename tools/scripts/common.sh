# Shared by ./run and ./test: the Debian packages the project needs, and configuring a build.

TARVOLIN_PACKAGES=(
    cmake ninja-build g++ clang libclang-rt-14-dev googletest libbenchmark-dev
    qt6-base-dev qt6-translations-l10n libgl-dev libqt6sql6-sqlite libsqlite3-dev fonts-liberation
    xvfb xauth xdotool x11-utils openbox imagemagick socat
    g++-mingw-w64-x86-64-posix wine wine64
    dpkg-dev file lintian desktop-file-utils appstream
    postgresql openssl poppler-utils libqt6sql6-psql libpq-dev
)

# One apt-get update and one install, and only when something is missing.
ensure_packages() {
    local missing=()
    local p
    for p in "${TARVOLIN_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get -o DPkg::Lock::Timeout=600 update -q
    $sudo apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
}

# configure DIR [cmake options...]: configures once, again only when the options change.
configure() {
    local dir=$1
    shift
    local stamp="$dir/.configured-with"
    local want="$*"
    if [ -f "$dir/build.ninja" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$want" ]; then
        return 0
    fi
    cmake -S . -B "$dir" -G Ninja "$@"
    printf '%s' "$want" >"$stamp"
}
