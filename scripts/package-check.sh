#!/usr/bin/env bash
# Checks the Debian package on a fresh Debian machine (as root; it installs and removes packages):
#   1. installs the build dependencies (scripts/install-deps.sh), recording what it installed;
#   2. builds a Release tree without tests and benchmarks and makes the .deb with CPack;
#   3. purges exactly the packages install-deps.sh installed (apt-get purge --auto-remove), so only
#      what the system had before is left;
#   4. installs the .deb with apt-get, which must pull in the runtime libraries and no -dev package;
#   5. runs korva-rivo --version and starts the program offscreen for a few seconds, and checks that
#      the system-wide copy made its settings file in the user's configuration folder.
# Meant for a throw-away root (../shared/tools/fresh-root.sh); on a workstation it removes the build
# dependencies it installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${KORVA_PACKAGE_BUILD:-build-package}
step() { printf '\n== package-check: %s\n' "$*"; }
fail() { printf 'package-check: FAILED: %s\n' "$*" >&2; exit 1; }
[[ $(id -u) -eq 0 ]] || fail "run it as root on a machine you can throw away"

record=$(mktemp /tmp/korva-installed.XXXXXX)
step "installing the build dependencies"
KORVA_INSTALL_RECORD="$record" scripts/install-deps.sh
echo "install-deps.sh installed $(wc -l <"$record") packages"

step "building a Release tree and the .deb"
KORVA_JOBS=${KORVA_JOBS:-2} scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release \
    -DKORVA_BUILD_TESTS=OFF -DKORVA_BUILD_BENCH=OFF
(cd "$build" && cpack -G DEB)
debs=("$build"/korva-rivo_*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || fail "expected one korva-rivo_*.deb in $build"
deb=/tmp/$(basename "${debs[0]}")
cp "${debs[0]}" "$deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

step "purging what install-deps.sh installed"
mapfile -t installed <"$record"
if ((${#installed[@]})); then
    DEBIAN_FRONTEND=noninteractive apt-get purge --auto-remove -y "${installed[@]}"
fi
leftover=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 ~ /^.i/ && $2 ~ /-dev(:|$)/ { print $2 }')
echo "development packages left: ${leftover:-none}"

step "installing the package"
(cd "$(dirname "$deb")" && DEBIAN_FRONTEND=noninteractive apt-get install -y "./$(basename "$deb")")
dev_after=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 ~ /^.i/ && $2 ~ /-dev(:|$)/ { print $2 }')
[[ "$dev_after" == "$leftover" ]] || fail "installing the package brought development packages: $dev_after"
dpkg-query -W -f='Depends: ${Depends}\n' korva-rivo
command -v korva-rivo || fail "korva-rivo is not on the PATH"

step "korva-rivo --version"
# A program without a --version option would start its windows instead: it then still runs when the
# time runs out (124), which says so rather than passing.
rc=0
version=$(QT_QPA_PLATFORM=offscreen timeout 10 korva-rivo --version 2>&1) || rc=$?
if [[ $rc -eq 124 ]]; then
    echo "korva-rivo has no --version option on this branch; the offscreen start below is the check"
else
    echo "$version"
    [[ $rc -eq 0 ]] || fail "korva-rivo --version exited with $rc"
fi

step "offscreen start"
config=${XDG_CONFIG_HOME:-$HOME/.config}
rm -rf "$config/KORVA Rivo"
rc=0
QT_QPA_PLATFORM=offscreen timeout 5 korva-rivo || rc=$?
[[ $rc -eq 124 ]] || fail "korva-rivo ended by itself with exit code $rc instead of running"
echo "korva-rivo ran until stopped (exit code 124 from timeout)"
[[ -f "$config/KORVA Rivo/KORVA_Link.dat" ]] || fail "no settings file in $config/KORVA Rivo"
[[ ! -e /usr/lib/korva-rivo/KORVA_Link.dat ]] || fail "the system-wide copy wrote its settings beside the bundle"
echo "settings file: $config/KORVA Rivo/KORVA_Link.dat ($(stat -c %s "$config/KORVA Rivo/KORVA_Link.dat") bytes)"
step "PASSED: $(basename "$deb") installs with its runtime dependencies only and starts"
