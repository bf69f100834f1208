#!/usr/bin/env bash
# The installed program: `cmake --install` of the build tree into a folder of this test (with the
# MIME caches the install rules build there, the changelog and the simulator's manual page), then the
# installed program started offscreen. With the marker beside the bundle the copy is system-wide and
# makes its settings file in the user's configuration folder; without it, beside the bundle. Then the
# packages: the portable .tar.gz carries no marker, the .deb does, depends on runtime libraries and
# the fonts only, and passes lintian.   tst_install_layout.sh <build-dir> [<config> [<sanitizers>]]
set -uo pipefail
build=$(cd "$1" && pwd)
config=${2:-}
sanitizers=${3:-}
# Debug and sanitizer trees are not hardened (cmake/KorvaHardening.cmake): a package made from one is
# no package that ships, and lintian's hardening tags on it say only that.
hardened=0
if [[ -z "$sanitizers" ]]; then
    case "$config" in Release | RelWithDebInfo | MinSizeRel) hardened=1 ;; esac
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/korva-install-layout.XXXXXX")
program_pid=
cleanup() {
    [[ -n "$program_pid" ]] && kill "$program_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
passed=0
failed=0
check() { # check DESCRIPTION CONDITION...
    local what=$1
    shift
    if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $what"; fi
}

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }

bundle_parent="$prefix/lib/korva-rivo"
executable="$bundle_parent/KORVA Rivo.app/Contents/MacOS/KORVA Rivo"
marker="$bundle_parent/korva-rivo.installed"
check "the executable inside the bundle" test -x "$executable"
check "bin/korva-rivo is a relative link" bash -c "[[ -L '$prefix/bin/korva-rivo' && \$(readlink '$prefix/bin/korva-rivo') != /* ]]"
check "bin/korva-rivo leads to the executable" test "$(readlink -f "$prefix/bin/korva-rivo")" = "$(readlink -f "$executable")"
check "the marker beside the bundle" test -f "$marker"
check "the desktop entry" test -f "$prefix/share/applications/example.korva.rivo.desktop"
check "the MIME file" test -f "$prefix/share/mime/packages/korva-rivo.xml"
check "the metainfo" test -f "$prefix/share/metainfo/example.korva.rivo.metainfo.xml"
check "the scalable icon" test -f "$prefix/share/icons/hicolor/scalable/apps/example.korva.rivo.svg"
for size in 16 24 32 48 64 128 256 512; do
    check "the ${size} pixel icon" test -f "$prefix/share/icons/hicolor/${size}x${size}/apps/example.korva.rivo.png"
done
check "the copyright file" test -f "$prefix/share/doc/korva-rivo/copyright"
# The simulator and its manual page, which must describe every option its --help lists.
check "bin/korva-sim" test -x "$prefix/bin/korva-sim"
manual="$prefix/share/man/man1/korva-sim.1.gz"
check "the simulator's manual page" test -f "$manual"
if [[ -x "$prefix/bin/korva-sim" && -f "$manual" ]]; then
    gzip -dc "$manual" | sed 's/\\-/-/g; s/\\f[BIR]//g' >"$work/korva-sim.1.txt"
    mapfile -t sim_options < <("$prefix/bin/korva-sim" --help | sed -nE 's/^  (-[^ ]*(, -[^ ]*)?( <[^>]+>)?)(  .*)?$/\1/p')
    check "korva-sim --help lists options (${#sim_options[@]})" test "${#sim_options[@]}" -gt 20
    for option in "${sim_options[@]}"; do
        option=${option//[<>]/}
        check "the manual page describes $option" grep -qxF -- "$option" "$work/korva-sim.1.txt"
    done
    check "the manual page names the command and what it is" \
        grep -qE '^korva-sim - [A-Za-z]' "$work/korva-sim.1.txt"
fi
# The program's manual page, written from the tables behind --help: every option and every exit code
# --help gives is in it, and its synopsis names the installed command.
manual="$prefix/share/man/man1/korva-rivo.1.gz"
check "the program's manual page" test -f "$manual"
if [[ -f "$manual" ]]; then
    gzip -dc "$manual" | sed 's/\\-/-/g; s/\\f[BIR]//g' >"$work/korva-rivo.1.txt"
    "$prefix/bin/korva-rivo" --help >"$work/korva-rivo.help"
    check "--help names the command on the PATH" grep -q '^Usage: korva-rivo \[FILE\.\.\.\]$' "$work/korva-rivo.help"
    mapfile -t program_options < <(sed -nE 's/^  (--[a-z][a-z-]*( [A-Z][A-Z-]*)?)( .*)?$/\1/p' "$work/korva-rivo.help")
    check "korva-rivo --help lists options (${#program_options[@]})" test "${#program_options[@]}" -ge 5
    for option in "${program_options[@]}"; do
        check "the manual page describes $option" grep -qxF -- "$option" "$work/korva-rivo.1.txt"
    done
    mapfile -t exit_codes < <(sed -n '/^Exit codes of --send:/,$p' "$work/korva-rivo.help" | grep -oE '(^|  ) *[0-9]+  ' | tr -d ' ')
    check "korva-rivo --help lists exit codes (${#exit_codes[@]})" test "${#exit_codes[@]}" -ge 20
    for code in "${exit_codes[@]}"; do
        check "the manual page tells exit code $code" grep -qxF -- "$code" "$work/korva-rivo.1.txt"
    done
    check "the manual page names the command and what it is" \
        grep -qE '^korva-rivo - [A-Za-z]' "$work/korva-rivo.1.txt"
    if command -v man >/dev/null; then
        check "man reads the page without a warning" \
            bash -c "! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l '$manual' 2>&1 >/dev/null | grep -q ."
    fi
fi
# The install rules rebuilt the prefix's MIME database and the desktop entries' MIME cache (when the
# tools are there), so the G-code type and the program's claim on it are known at once.
if command -v update-mime-database >/dev/null; then
    check "the prefix's MIME cache was built" test -s "$prefix/share/mime/mime.cache"
    for extension in nc ngc gcode tap cnc eia htg wiz; do
        check "the prefix's MIME database names *.$extension G-code" \
            grep -qE "^[0-9]+:text/x\.gcode:\*\.$extension(:|\$)" "$prefix/share/mime/globs2"
    done
else
    echo "SKIP: the MIME cache: update-mime-database is missing (package shared-mime-info)"
fi
if command -v update-desktop-database >/dev/null; then
    check "the prefix's desktop MIME cache gives G-code to the program" \
        grep -qE '^text/x\.gcode=(.*;)?example\.korva\.rivo\.desktop;' "$prefix/share/applications/mimeinfo.cache"
else
    echo "SKIP: the desktop MIME cache: update-desktop-database is missing (package desktop-file-utils)"
fi
# A staged install (DESTDIR, as packagers and CPack install) leaves the caches to the package.
staged="$work/staged"
DESTDIR="$staged" cmake --install "$build" --prefix /usr >"$work/install-staged.log" 2>&1 ||
    { cat "$work/install-staged.log"; echo "FAIL: DESTDIR=... cmake --install"; exit 1; }
check "a staged install has the MIME file" test -f "$staged/usr/share/mime/packages/korva-rivo.xml"
check "a staged install builds no MIME cache" test ! -e "$staged/usr/share/mime/mime.cache"
check "a staged install builds no desktop MIME cache" test ! -e "$staged/usr/share/applications/mimeinfo.cache"

changelog="$prefix/share/doc/korva-rivo/changelog.gz"
check "the changelog" test -f "$changelog"
check "the changelog is a Debian changelog compressed without name or time" \
    bash -c "gzip -t '$changelog' && [[ \$(od -An -tx1 -N8 '$changelog' | tr -d ' ') == 1f8b080000000000 ]] &&
        gzip -dc '$changelog' | head -1 | grep -qE '^korva-rivo \([0-9.]+\) unstable; urgency=medium$'"

# start NAME: runs the installed command with a home of its own until its settings file appears
# somewhere below $work (at most 60 s), then stops it. Sets settings_file.
start() {
    local home="$work/home-$1"
    mkdir -p "$home"
    HOME="$home" XDG_CONFIG_HOME="$home/.config" QT_QPA_PLATFORM=offscreen \
        "$prefix/bin/korva-rivo" >"$work/$1.log" 2>&1 &
    program_pid=$!
    settings_file=
    local i
    for ((i = 0; i < 600; i++)); do
        settings_file=$(find "$work" -name KORVA_Link.dat -print -quit)
        [[ -n "$settings_file" ]] && break
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    sleep 0.2
    check "$1: the program was still running" kill -0 "$program_pid"
    kill "$program_pid" 2>/dev/null
    wait "$program_pid" 2>/dev/null
    program_pid=
}

start system-wide
check "system-wide: settings in the user's configuration folder (found: ${settings_file:-none})" \
    test "$settings_file" = "$work/home-system-wide/.config/KORVA Rivo/KORVA_Link.dat"
rm -f "$settings_file"

rm -f "$marker"
start portable
check "without the marker: settings beside the bundle (found: ${settings_file:-none})" test "$settings_file" = "$bundle_parent/KORVA_Link.dat"
check "without the marker: no user folder made" test ! -e "$work/home-portable/.config/KORVA Rivo"
rm -f "$settings_file"

# The packages, made into this test's folder.
(cd "$build" && cpack -G TGZ -B "$work/packages" >"$work/cpack-tgz.log" 2>&1) ||
    { cat "$work/cpack-tgz.log"; echo "FAIL: cpack -G TGZ"; exit 1; }
tarball=$(ls "$work"/packages/korva-rivo-*.tar.gz)
tar -tzf "$tarball" >"$work/tgz.list"
check "the .tar.gz holds the bundle" grep -q '/lib/korva-rivo/KORVA Rivo.app/Contents/MacOS/KORVA Rivo$' "$work/tgz.list"
check "the .tar.gz holds bin/korva-rivo" grep -q '/bin/korva-rivo$' "$work/tgz.list"
check "the .tar.gz has no marker" bash -c "! grep -q 'korva-rivo.installed' '$work/tgz.list'"
check "the .tar.gz holds no MIME or desktop cache" bash -c "! grep -qE '/mime\.cache$|/globs2?$|/mimeinfo\.cache$' '$work/tgz.list'"

if command -v dpkg-shlibdeps >/dev/null && command -v dpkg-deb >/dev/null && command -v file >/dev/null; then
    (cd "$build" && cpack -G DEB -B "$work/packages" >"$work/cpack-deb.log" 2>&1) ||
        { cat "$work/cpack-deb.log"; echo "FAIL: cpack -G DEB"; exit 1; }
    deb=$(ls "$work"/packages/korva-rivo_*.deb)
    dpkg-deb --contents "$deb" >"$work/deb.list"
    depends=$(dpkg-deb --field "$deb" Depends)
    maintainer=$(dpkg-deb --field "$deb" Maintainer)
    check "the .deb has the marker" grep -q '/usr/lib/korva-rivo/korva-rivo.installed$' "$work/deb.list"
    check "the .deb has the copyright file" grep -q '/usr/share/doc/korva-rivo/copyright$' "$work/deb.list"
    check "the .deb has /usr/bin/korva-rivo" grep -q '/usr/bin/korva-rivo -> ' "$work/deb.list"
    check "the .deb depends on the Qt 6 runtime ($depends)" grep -q 'libqt6widgets6' <<<"$depends"
    check "the .deb depends on no -dev package ($depends)" bash -c "! grep -q -- '-dev' <<<'$depends'"
    # The windows are laid out for DejaVu Sans Condensed, which only fonts-dejavu-extra has.
    check "the .deb depends on the condensed font ($depends)" grep -qE '(^|, )fonts-dejavu-extra(,|$| )' <<<"$depends"
    check "the maintainer is the project ($maintainer)" grep -q '^The KORVA Rivo project <' <<<"$maintainer"
    version=$(dpkg-deb --field "$deb" Version)
    check "the .deb has the changelog" grep -q '/usr/share/doc/korva-rivo/changelog.gz$' "$work/deb.list"
    check "the .deb holds no MIME or desktop cache" bash -c "! grep -qE '/mime\.cache$|/globs2?$|/mimeinfo\.cache$' '$work/deb.list'"
    if command -v dpkg-parsechangelog >/dev/null; then
        gzip -dc "$changelog" >"$work/changelog"
        check "the changelog's newest entry is the package's version $version" \
            test "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version"
    fi
    # What a Debian packager's check says: every tag, down to the pedantic and informational ones, is
    # either fixed or overridden with its reason in packaging/lintian-overrides.
    if command -v lintian >/dev/null; then
        lintian_rc=0
        lintian --pedantic -I "$deb" >"$work/lintian.log" 2>&1 || lintian_rc=$?
        grep -E '^[EWIPX]: ' "$work/lintian.log" |
            { if ((hardened)); then cat; else grep -vE '^[EWIPX]: korva-rivo: hardening-'; fi; } >"$work/lintian.tags"
        check "lintian --pedantic -I finds nothing else: $(tr '\n' '|' <"$work/lintian.tags")" test ! -s "$work/lintian.tags"
        # 0: no error tags, 1: error tags (listed above); anything else: lintian itself failed.
        check "lintian ran (exit code $lintian_rc): $(tail -3 "$work/lintian.log" | tr '\n' '|')" test "$lintian_rc" -le 1
    else
        echo "SKIP: lintian is not installed (scripts/install-deps.sh installs it)"
    fi
else
    echo "SKIP: the .deb was not made: dpkg-shlibdeps or file is missing (packages dpkg-dev and file;" \
        "scripts/install-deps.sh installs them)"
fi

echo "$passed passed, $failed failed"
((failed == 0))
