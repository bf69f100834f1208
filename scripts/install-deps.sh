#!/usr/bin/env bash
# Installs what building, running and testing KORVA Rivo needs, and nothing that is already there.
# Debian/Ubuntu: apt-get. macOS: Homebrew (see README).
set -euo pipefail

# clang and libclang-rt-dev (its libclang_rt.fuzzer) build the fuzz targets; llvm brings the
# symbolizer for readable sanitizer reports.
packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-svg-dev qt6-qpa-plugins libgl1-mesa-dev
    libqrencode-dev zlib1g-dev libzbar-dev
    xvfb xauth x11-utils imagemagick fonts-dejavu-core
    locales
    clang libclang-rt-dev llvm
    dbus-daemon dunst
)

if [[ "$(uname -s)" == "Darwin" ]]; then
    command -v brew >/dev/null || { echo "Homebrew is needed: https://brew.sh" >&2; exit 1; }
    for formula in cmake ninja pkg-config qt qrencode zbar; do
        brew list --formula "$formula" >/dev/null 2>&1 || brew install "$formula"
    done
    exit 0
fi

# The packages not fully installed, from one query of the package database for all of them.
missing_packages() {
    local installed
    installed=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null |
        awk '$1 == "ii" { print $2 }')
    local p
    for p in "${packages[@]}"; do
        grep -qxF -- "$p" <<<"$installed" || echo "$p"
    done
}

# The locale tests check that a German desktop still gets "3.10" and "1:5:9".
german_locale_present() {
    locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'
}

mapfile -t missing < <(missing_packages)

# Everything there already: nothing to do, and no package manager is started.
if ((${#missing[@]} == 0)) && german_locale_present; then
    exit 0
fi

sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! german_locale_present; then
    echo "Generating the de_DE.UTF-8 locale"
    if [[ -f /etc/locale.gen ]]; then
        "${sudo_cmd[@]}" sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
        grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
        "${sudo_cmd[@]}" locale-gen >/dev/null
    else
        "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
    fi
fi
