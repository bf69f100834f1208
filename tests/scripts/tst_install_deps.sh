#!/usr/bin/env bash
# The install step on a table of machines. scripts/install-deps.sh runs with stand-ins first on PATH
# for every command it may start, and with its locale list in this test's own folder, so nothing is
# installed and nothing outside that folder is touched, also when the test runs as root.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
script=${1:-$root/scripts/install-deps.sh}

work=$(mktemp -d "${TMPDIR:-/tmp}/korva-install-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The packages the script asks for, in its own order.
mapfile -t all < <(sed -n '/^packages=(/,/^)/p' "$script" | sed '1d;$d' | tr -s ' \t' '\n' | sed '/^$/d')
((${#all[@]} > 10)) || { echo "could not read the package list of $script"; exit 1; }

etc_before=$(cat /etc/locale.gen 2>/dev/null | cksum)
passed=0
failed=0

# db FILE STATUS NAME...: the package database of a machine, one "<abbrev> <name>" line per package.
db_add() {
    local file=$1 status=$2
    shift 2
    local n
    for n in "$@"; do echo "$status $n" >>"$file"; done
}

# run CASE: runs the script on the machine described by the FAKE_* variables; sets log, out, rc.
run() {
    local dir="$work/$1"
    mkdir -p "$dir"
    log="$dir/calls.log"
    : >"$log"
    touch "$FAKE_DB"
    out=$(env STANDIN_LOG="$log" KORVA_INSTALL_RECORD="$RECORD" FAKE_DB="$FAKE_DB" FAKE_LOCALES="$FAKE_LOCALES" FAKE_UID="$FAKE_UID" \
        FAKE_UNKNOWN="$FAKE_UNKNOWN" KORVA_LOCALE_GEN="$LOCALE_GEN" PATH="$here/standins:$PATH" \
        bash "$script" 2>&1)
    rc=$?
}

check() { # check CASE DESCRIPTION CONDITION...
    local name=$1 what=$2
    shift 2
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $name: $what"
        echo "  output: $out"
        echo "  calls:"; sed 's/^/    /' "$log"
    fi
}

installed_list() { # the names apt-get was asked to install, one per line, sorted
    grep '^apt-get .*install' "$log" | tr ' ' '\n' | grep -vE '^(apt-get|install|-y|-qq|--no-install-recommends)$' | sort
}
sorted() { printf '%s\n' "$@" | sed '/^$/d' | sort; }
asked_exactly() { [[ "$(installed_list)" == "$(sorted "$@")" ]]; }
recorded_exactly() { [[ "$(sort "$RECORD" 2>/dev/null)" == "$(sorted "$@")" ]]; }
nothing_recorded() { [[ ! -s "$RECORD" ]]; }
no_apt() { ! grep -qE '^(apt-get|apt-cache)' "$log"; }
no_sudo() { ! grep -q '^sudo' "$log"; }
all_via_sudo() { ! grep -q '^apt-get' "$log" || grep -q '^sudo apt-get .*install' "$log"; }
german_enabled() { grep -q '^de_DE.UTF-8 UTF-8' "$LOCALE_GEN" && grep -q '^locale-gen' "$log"; }
locale_untouched() { ! grep -qE '^(locale-gen|localedef)' "$log"; }
called() { grep -q "^$1" "$log"; }
exit_ok() { [[ $rc -eq 0 ]]; }
exit_failed() { [[ $rc -ne 0 ]]; }
says() { grep -qF -- "$1" <<<"$out"; }
apt_install_before_locale() {
    local a l
    a=$(grep -n '^apt-get .*install' "$log" | head -1 | cut -d: -f1)
    l=$(grep -nE '^(locale-gen|localedef)' "$log" | head -1 | cut -d: -f1)
    [[ -n "$a" && -n "$l" && $a -lt $l ]]
}

# A fresh machine: a locale list with the German line commented out, only C locales, root.
machine() {
    local name=$1
    FAKE_DB="$work/$name.db"
    rm -f "$FAKE_DB"
    FAKE_LOCALES="C C.utf8 POSIX"
    FAKE_UID=0
    FAKE_UNKNOWN=""
    LOCALE_GEN="$work/$name.locale.gen"
    RECORD="$work/$name.installed"
    printf '# en_US.UTF-8 UTF-8\n# de_DE.UTF-8 UTF-8\n# fr_FR.UTF-8 UTF-8\n' >"$LOCALE_GEN"
}

# 1. Nothing installed: the database has never heard of any package; everything is asked for,
#    and the German locale is generated after the packages (locales among them) are in.
machine fresh
run fresh
check fresh "exit status 0" exit_ok
check fresh "apt-get asked for every package" asked_exactly "${all[@]}"
check fresh "apt-get update before install" bash -c "grep -n '^apt-get' '$log' | head -1 | grep -q update"
check fresh "German locale enabled and generated" german_enabled
check fresh "locale generated after the install" apt_install_before_locale
check fresh "as root without sudo" no_sudo
check fresh "every package recorded as installed" recorded_exactly "${all[@]}"
check fresh "packaging tools among them" bash -c "grep -qx dpkg-dev '$RECORD' && grep -qx desktop-file-utils '$RECORD'"

# 2. Partly installed: only the rest is asked for.
machine partly
db_add "$FAKE_DB" ii "${all[@]:0:5}"
db_add "$FAKE_DB" hi "${all[5]}"
printf 'from-an-earlier-run\n' >"$RECORD"
run partly
check partly "exit status 0" exit_ok
check partly "apt-get asked for exactly the rest" asked_exactly "${all[@]:6}"
check partly "the rest recorded after the earlier run's" recorded_exactly from-an-earlier-run "${all[@]:6}"

# 3. Half-installed, half-configured and removed-with-configuration packages count as missing.
machine broken
db_add "$FAKE_DB" ii "${all[@]}"
sed -i "s/^ii ${all[1]}\$/rc ${all[1]}/; s/^ii ${all[2]}\$/iU ${all[2]}/; s/^ii ${all[3]}\$/iF ${all[3]}/" "$FAKE_DB"
FAKE_LOCALES="C de_DE.utf8 POSIX"
run broken
check broken "exit status 0" exit_ok
check broken "apt-get asked for the rc, iU and iF packages" asked_exactly "${all[1]}" "${all[2]}" "${all[3]}"
check broken "locale left alone when present" locale_untouched

# 4. Everything installed, German locale present: no package manager, no sudo, nothing written.
machine complete
db_add "$FAKE_DB" ii "${all[@]}"
FAKE_LOCALES="C C.utf8 de_DE.utf8 POSIX"
cp "$LOCALE_GEN" "$work/complete.before"
run complete
check complete "exit status 0" exit_ok
check complete "no apt-get or apt-cache started" no_apt
check complete "no sudo" no_sudo
check complete "locale list unchanged" cmp -s "$LOCALE_GEN" "$work/complete.before"
check complete "no locale generated" locale_untouched
check complete "nothing recorded" nothing_recorded

# 5. Everything installed but no German locale: only the locale step runs.
machine nolocale
db_add "$FAKE_DB" ii "${all[@]}"
run nolocale
check nolocale "exit status 0" exit_ok
check nolocale "no apt-get started" no_apt
check nolocale "German locale enabled and generated" german_enabled
check nolocale "the other lines stay commented" bash -c "grep -q '^# en_US.UTF-8 UTF-8' '$LOCALE_GEN' && ! grep -q '^en_US' '$LOCALE_GEN'"

# 6. A locale list without the German line at all gets it appended.
machine appended
db_add "$FAKE_DB" ii "${all[@]}"
printf '# en_US.UTF-8 UTF-8\n' >"$LOCALE_GEN"
run appended
check appended "German line appended and generated" german_enabled

# 7. No locale list (a system without the list): localedef makes the locale.
machine nolist
db_add "$FAKE_DB" ii "${all[@]}"
rm -f "$LOCALE_GEN"
run nolist
check nolist "exit status 0" exit_ok
check nolist "localedef used" called "localedef -i de_DE -f UTF-8 de_DE.UTF-8"

# 8. Not root: apt-get and the locale step go through sudo.
machine user
db_add "$FAKE_DB" ii "${all[@]:1}"
FAKE_UID=1000
run user
check user "exit status 0" exit_ok
check user "apt-get asked for the one missing package" asked_exactly "${all[0]}"
check user "apt-get through sudo" all_via_sudo
check user "locale generated through sudo" called "sudo locale-gen"

# 9. A package the package lists do not know: a clear error naming it, nothing installed.
machine unknown
db_add "$FAKE_DB" ii "${all[@]:2}"
FAKE_UNKNOWN="${all[1]}"
run unknown
check unknown "exit status not 0" exit_failed
check unknown "the error names the package" says "no package named: ${all[1]}"
check unknown "apt-get install not started" bash -c "! grep -q '^apt-get .*install' '$log'"
check unknown "nothing recorded" nothing_recorded

etc_after=$(cat /etc/locale.gen 2>/dev/null | cksum)
if [[ "$etc_before" == "$etc_after" ]]; then
    passed=$((passed + 1))
else
    failed=$((failed + 1))
    echo "FAIL: /etc/locale.gen was changed"
fi

echo "$passed passed, $failed failed"
((failed == 0))
