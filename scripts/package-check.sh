#!/usr/bin/env bash
# Checks the Debian package on a fresh Debian machine (as root; it installs and removes packages):
#   1. installs the build dependencies (scripts/install-deps.sh), recording what it installed;
#   2. builds a Release tree without tests and benchmarks and makes the .deb with CPack;
#   3. purges exactly the packages install-deps.sh installed (apt-get purge --auto-remove), so only
#      what the system had before is left;
#   4. installs the .deb with apt-get, which must pull in the runtime libraries and no -dev package;
#   5. checks that the package brought DejaVu Sans Condensed, the face the windows are laid out for,
#      and that every window, pictured by the screenshot tool (built with the package, run with the
#      fonts the system now has), shows its texts whole;
#   6. runs korva-rivo --version and --help, korva-sim --help, and starts the program offscreen for a
#      few seconds, and checks that the system-wide copy made its settings file in the user's
#      configuration folder;
#   7. checks with the desktop's own tools (gio, from libglib2.0-bin) that a .nc file is G-code and
#      that korva-rivo is its default application;
#   8. purges the package and checks that nothing of it is left outside the user's home.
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
# The screenshot tool is built with the program; kept outside the tree for the checks below.
screenshots=/tmp/korva_screenshots
cp "$build/bin/korva_screenshots" "$screenshots"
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

step "the face the windows are laid out for"
condensed=/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf
[[ -f $condensed ]] || fail "the package did not bring $condensed (fonts-dejavu-extra)"
echo "$condensed from $(dpkg -S "$condensed" | cut -d: -f1)"

step "every window's texts whole"
shots=$(mktemp -d /tmp/korva-shots.XXXXXX)
QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 "$screenshots" --check-text "$shots" ||
    fail "a window cuts a text (the lines above name it)"
echo "$(find "$shots" -name '*.png' | wc -l) pictures, no text cut"

step "korva-rivo --version and --help, korva-sim --help"
rc=0
version=$(QT_QPA_PLATFORM=offscreen timeout 10 korva-rivo --version 2>&1) || rc=$?
echo "$version"
[[ $rc -eq 0 ]] || fail "korva-rivo --version exited with $rc"
rc=0
help=$(QT_QPA_PLATFORM=offscreen timeout 10 korva-rivo --help 2>&1) || rc=$?
echo "$help"
[[ $rc -eq 0 ]] || fail "korva-rivo --help exited with $rc"
grep -q 'korva-rivo --send' <<<"$help" || fail "--help does not name the installed command korva-rivo"
rc=0
timeout 10 korva-sim --help >/dev/null 2>&1 || rc=$?
[[ $rc -eq 0 ]] || fail "korva-sim --help exited with $rc"
man -w korva-rivo >/dev/null 2>&1 || test -f /usr/share/man/man1/korva-rivo.1.gz || fail "no manual page korva-rivo(1)"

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

step "file type and default application, as the desktop sees them"
DEBIAN_FRONTEND=noninteractive apt-get install -y libglib2.0-bin shared-mime-info desktop-file-utils >/dev/null
part=$(mktemp -d /tmp/korva-part.XXXXXX)/part.nc
printf 'G21 G90\nG0 X0 Y0\nM30\n' >"$part"
type=$(gio info -a standard::content-type "$part" | awk '/standard::content-type/ { print $2 }')
echo "$part: $type"
[[ $type == text/x.gcode ]] || fail "a .nc file is $type, not text/x.gcode"
# Read whole: a reader that stops early would end gio with SIGPIPE.
mime=$(gio mime text/x.gcode)
echo "$mime"
default=$(grep -m1 '^Default application' <<<"$mime" || true)
grep -q 'example\.korva\.rivo\.desktop' <<<"$default" || fail "korva-rivo is not the default application for G-code"

step "purge"
DEBIAN_FRONTEND=noninteractive apt-get purge -y korva-rivo
status=$(dpkg-query -W -f='${db:Status-Abbrev}' korva-rivo 2>/dev/null || true)
[[ $status != ?i* ]] || fail "korva-rivo is still installed ($status)"
left=$(find /usr /etc /opt /var/lib -iname '*korva*' -not -path '/var/lib/dpkg/*' 2>/dev/null || true)
[[ -z $left ]] || fail "the purge left: $left"
if grep -rqs 'korva' /usr/share/applications/mimeinfo.cache /usr/share/mime/globs2; then
    fail "the desktop's MIME caches still name the program"
fi
! command -v korva-rivo >/dev/null || fail "korva-rivo is still on the PATH"
echo "nothing of the package is left outside the user's home (the settings in $config/KORVA Rivo are the user's)"
step "PASSED: $(basename "$deb") installs with its runtime dependencies only, lays its windows out whole, is the desktop's G-code program and purges clean"
