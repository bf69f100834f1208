#!/usr/bin/env bash
# Installs what building, running and testing KORVA Rivo needs, and nothing that is already there.
# Debian 12 (bookworm) and later, Ubuntu: apt-get. macOS: Homebrew (see README).
#
# On a machine that has everything it returns at once without starting a package manager.
# KORVA_LOCALE_GEN names the locale list to edit (default /etc/locale.gen); the install-step test
# points it into its own folder. KORVA_INSTALL_RECORD names a file that gets the names of the
# packages this run installed, one a line, appended (scripts/package-check.sh purges them again).
set -euo pipefail

# clang and libclang-rt-dev (its libclang_rt.fuzzer) build the fuzz targets; llvm brings the
# symbolizer for readable sanitizer reports. dpkg-dev (dpkg-shlibdeps) and file (CPack's Debian
# generator finds the executables with it) make the Debian package; desktop-file-utils,
# shared-mime-info and appstream check the desktop entry, the MIME file and the metainfo; lintian
# checks the package and binutils (readelf) the hardening of the program. fonts-dejavu-extra has
# the condensed face the windows are laid out for (the package depends on it as well). at-spi2-core
# (the accessibility bus), python3-gi and gir1.2-atspi-2.0 (Python's Atspi) let the screen-reader
# test read the main window through AT-SPI, as a screen reader does, on Xvfb with a private bus.
# libboost-dev brings Boost.Beast and Boost.Asio (header-only) for the status page's HTTP server.
packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-svg-dev qt6-qpa-plugins libgl1-mesa-dev libqt6sql6-sqlite
    libqrencode-dev zlib1g-dev libzbar-dev libboost-dev
    xvfb xauth x11-utils imagemagick fonts-dejavu-core fonts-dejavu-extra
    locales
    clang libclang-rt-dev llvm
    dbus-daemon dunst
    at-spi2-core python3-gi gir1.2-atspi-2.0
    dpkg-dev file desktop-file-utils shared-mime-info appstream lintian binutils
)
locale_gen=${KORVA_LOCALE_GEN:-/etc/locale.gen}

if [[ "$(uname -s)" == "Darwin" ]]; then
    command -v brew >/dev/null || { echo "Homebrew is needed: https://brew.sh" >&2; exit 1; }
    for formula in cmake ninja pkg-config qt qrencode zbar boost; do
        brew list --formula "$formula" >/dev/null 2>&1 || brew install "$formula"
    done
    exit 0
fi

# The packages not fully installed, from one query of the package database for all of them.
# dpkg-query exits non-zero when it has never heard of one of the names (always so on a fresh
# machine) and still prints the others, so its exit status says nothing here. A package counts as
# installed only with status "installed" and no error flag ("ii", "hi"); half-installed or
# half-configured ones ("iU", "iF", "iH") and removed ones that kept their configuration ("rc")
# are missing.
missing_packages() {
    local installed
    installed=$({ dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null || true; } |
        awk 'length($1) == 2 && substr($1, 2, 1) == "i" { print $2 }')
    local p
    for p in "${packages[@]}"; do
        grep -qxF -- "$p" <<<"$installed" || echo "$p"
    done
}

# The locale tests check that a German desktop still gets "3.10" and "1:5:9".
german_locale_present() {
    { locale -a 2>/dev/null || true; } | grep -qi '^de_DE\.utf-\?8$'
}

missing=()
while IFS= read -r p; do
    [[ -n "$p" ]] && missing+=("$p")
done < <(missing_packages)

# Everything there already: nothing to do, and no package manager is started.
if ((${#missing[@]} == 0)) && german_locale_present; then
    exit 0
fi

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "install-deps.sh: not root and no sudo; as root, install: ${missing[*]}" >&2; exit 1; }
    sudo_cmd=(sudo)
fi

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -qq
    # Name every package this system's package lists do not know, rather than leave it to
    # apt-get's first complaint.
    unknown=()
    for p in "${missing[@]}"; do
        apt-cache show -- "$p" >/dev/null 2>&1 || unknown+=("$p")
    done
    if ((${#unknown[@]})); then
        echo "install-deps.sh: the package lists of this system have no package named: ${unknown[*]}" >&2
        echo "install-deps.sh: it needs Debian 12 (bookworm) or later, or a matching Ubuntu." >&2
        exit 1
    fi
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
    if [[ -n "${KORVA_INSTALL_RECORD:-}" ]]; then
        printf '%s\n' "${missing[@]}" >>"$KORVA_INSTALL_RECORD"
    fi
fi

if ! german_locale_present; then
    echo "Generating the de_DE.UTF-8 locale"
    if [[ -f "$locale_gen" ]]; then
        if ! grep -q '^de_DE.UTF-8 UTF-8' "$locale_gen"; then
            if grep -q '^# *de_DE.UTF-8 UTF-8' "$locale_gen"; then
                "${sudo_cmd[@]}" sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' "$locale_gen"
            else
                echo 'de_DE.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a "$locale_gen" >/dev/null
            fi
        fi
        "${sudo_cmd[@]}" locale-gen >/dev/null
    else
        "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
    fi
fi
