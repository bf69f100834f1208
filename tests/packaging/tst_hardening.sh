#!/usr/bin/env bash
# The hardening of a release build (cmake/KorvaHardening.cmake), read from the main executable with
# readelf: a position-independent executable, full RELRO (GNU_RELRO and BIND_NOW), the stack
# protector and the fortified C library functions.
#   tst_hardening.sh <executable> <build type> <sanitizers>
# Debug and sanitizer builds are not hardened: the test then skips (exit code 77).
set -uo pipefail
executable=$1 build_type=$2 sanitizers=$3
skip() { echo "SKIP: $*"; exit 77; }
case "$build_type" in
Release | RelWithDebInfo | MinSizeRel) ;;
*) skip "a $build_type build is not hardened (only Release, RelWithDebInfo and MinSizeRel are)" ;;
esac
[[ -z "$sanitizers" ]] || skip "a sanitizer build ($sanitizers) is not hardened"
command -v readelf >/dev/null || skip "readelf is missing (package binutils; scripts/install-deps.sh installs it)"
[[ $(head -c4 "$executable" | od -An -c | tr -d ' ') == 177ELF ]] || skip "$executable is not an ELF file"

passed=0
failed=0
check() { # check DESCRIPTION CONDITION...
    local what=$1
    shift
    if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $what"; fi
}
header=$(readelf -h -W "$executable")
segments=$(readelf -l -W "$executable")
dynamic=$(readelf -d -W "$executable")
symbols=$(readelf --dyn-syms -W "$executable" | awk '{ print $8 }' | sed 's/@.*//')

check "PIE: the file type is DYN" grep -qE '^ *Type: +DYN' <<<"$header"
check "PIE: the dynamic section flags it" grep -qE '\(FLAGS_1\).*\bPIE\b' <<<"$dynamic"
check "RELRO: a GNU_RELRO segment" grep -qE '^ *GNU_RELRO ' <<<"$segments"
check "full RELRO: BIND_NOW" grep -qE '\(BIND_NOW\)|\(FLAGS\).*\bBIND_NOW\b|\(FLAGS_1\).*\bNOW\b' <<<"$dynamic"
check "stack protector: __stack_chk_fail is called" grep -qx '__stack_chk_fail' <<<"$symbols"
fortified=$(grep -E '^__[a-z_0-9]+_chk$' <<<"$symbols" | grep -vx '__stack_chk_fail' | tr '\n' ' ')
check "fortify: a checked C library function is called (found: ${fortified:-none})" test -n "$fortified"

echo "$passed passed, $failed failed"
((failed == 0))
