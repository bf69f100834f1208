#!/usr/bin/env bash
# Every window of the program, at every moment the screenshot tool pictures, shows its texts whole:
#   tst_text_fit.sh <korva_screenshots> core     only the faces of Debian's fonts-dejavu-core (DejaVu
#                                                Sans without its condensed face), as on a system
#                                                where fonts-dejavu-extra is missing;
#   tst_text_fit.sh <korva_screenshots> system   the fonts the system has.
# The fonts are chosen with a fontconfig file of the test's own. Skips (77) when the DejaVu faces
# are not installed.
set -euo pipefail
screenshots=$1
fonts=$2
dejavu=/usr/share/fonts/truetype/dejavu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [[ $fonts == core ]]; then
    mkdir "$work/fonts"
    for face in DejaVuSans DejaVuSans-Bold DejaVuSansMono DejaVuSansMono-Bold DejaVuSerif DejaVuSerif-Bold; do
        if [[ ! -f $dejavu/$face.ttf ]]; then
            echo "SKIP: $dejavu/$face.ttf is not installed (fonts-dejavu-core)"
            exit 77
        fi
        ln -s "$dejavu/$face.ttf" "$work/fonts/"
    done
    cat >"$work/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$work/fonts</dir>
  <cachedir>$work/cache</cachedir>
</fontconfig>
CONF
    export FONTCONFIG_FILE="$work/fonts.conf"
    if command -v fc-list >/dev/null; then
        echo "faces visible to the program:"
        fc-list : family style | sort
        if fc-list : family | grep -q Condensed; then
            echo "FAIL: a condensed face is visible"
            exit 1
        fi
    fi
fi

export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
"$screenshots" --check-text "$work/pictures"
