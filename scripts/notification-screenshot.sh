#!/usr/bin/env bash
# Shows the program's desktop notifications on a real notification service and takes a picture of the
# screen: docs/screenshots/notifications.png
#   scripts/notification-screenshot.sh [build-dir]
#
# Everything runs apart from the desktop it is started from: a virtual X screen (Xvfb), a private
# session bus (dbus-run-session) and the dunst notification daemon on it. The program starts from a
# bundle copy in a scratch folder whose settings file connects at once to a simulated controller on
# 127.0.0.99; the simulator runs a 10-second job and raises an alarm 14 seconds after its start. The
# picture is taken when dunst shows both notices: "Job finished" and "Alarm".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-"$root/build"}
out="$root/docs/screenshots/notifications.png"
address=127.0.0.99

for tool in Xvfb xdpyinfo dbus-run-session dbus-send dunst dunstctl import gzip; do
    command -v "$tool" >/dev/null || { echo "needs $tool: run scripts/install-deps.sh" >&2; exit 1; }
done

if [[ "${1:-}" != "--inside" ]]; then
    cmake -S "$root" -B "$dir" -G Ninja -DKORVA_BUILD_APP=ON >/dev/null
    cmake --build "$dir" --target korva_rivo korva-sim --parallel "${KORVA_JOBS:-2}"
    # A private session bus for everything below; it ends with the script.
    exec dbus-run-session -- "$0" --inside "$dir"
fi
dir=$2

work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The program keeps its settings beside its bundle: a bundle of its own in the scratch folder.
bundle="$work/KORVA Rivo.app/Contents/MacOS"
mkdir -p "$bundle"
cp "$dir/KORVA Rivo.app/Contents/MacOS/KORVA Rivo" "$bundle/"

# Its settings file KORVA_Link.dat: 4180 bytes, CRC-32 first (see app/core/SettingsRecord.h). Window at
# 40, 40; machine name "Mill 3"; AutoConnect set; controller 127.0.0.99; no mapped folder; tools panel
# closed. gzip's trailer carries the CRC-32 of its input, the same as zlib's crc32.
settings="$work/KORVA_Link.dat"
{
    printf '\x00\x00\x00\x00' # Checksum, filled in below
    printf '\x00\x00\x00\x00' # Reserved
    printf '\x28\x00\x00\x00' # WindowLeft 40
    printf '\x28\x00\x00\x00' # WindowTop 40
    printf '\x06Mill 3'       # MachineName: length, text
    head -c 24 /dev/zero      #   the rest of its 30 bytes
    printf '\x01'             # AutoConnect
    printf '\x00'             # UseOwnNetwork
    printf '\x7f\x00\x00\x63' # ControllerIp 127.0.0.99
    head -c 31 /dev/zero      # MappedFolder: empty
    head -c 4095 /dev/zero    # MappedFolderPath: empty
    printf '\x00'             # ToolsPanelOpen
} >"$settings"
[[ $(stat -c %s "$settings") -eq 4180 ]] || { echo "settings file is not 4180 bytes" >&2; exit 1; }
gzip -c "$settings" | tail -c 8 | head -c 4 | dd of="$settings" bs=1 seek=0 conv=notrunc status=none

# The virtual screen.
display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 960x560x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
done

# The notification daemon, in the program's colours; notices stay until the picture is taken.
cat >"$work/dunstrc" <<'EOF'
[global]
    origin = top-right
    offset = 16x40
    width = 360
    font = DejaVu Sans 10
    frame_width = 2
    frame_color = "#65E2FC"
    separator_color = frame
    padding = 10
    horizontal_padding = 12
    gap_size = 8
    format = "<b>%s</b>\n%b"
    show_age_threshold = -1
[urgency_normal]
    background = "#1B2A32"
    foreground = "#DBC2C2"
    timeout = 0
EOF
dunst -config "$work/dunstrc" >"$work/dunst.log" 2>&1 &
pids+=($!)
# Until it owns the service name, asking dunst anything would have the bus start another copy.
service_owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null | grep -q true
}
for _ in $(seq 100); do
    service_owned && break
    sleep 0.1
done
service_owned || { echo "dunst did not start:" >&2; cat "$work/dunst.log" >&2; exit 1; }

# The program first, then the controller: the program finds a job running, sees it end, and then the
# alarm arrive.
LC_ALL=C.UTF-8 "$bundle/KORVA Rivo" >"$work/program.log" 2>&1 &
pids+=($!)
sleep 2
"$dir/bin/korva-sim" --address "$address" --no-usb --job --job-seconds 10 --alarm 12 --alarm-after 14 \
    >"$work/sim.log" 2>&1 &
pids+=($!)

shown=0
for _ in $(seq 300); do
    shown=$(dunstctl count displayed 2>/dev/null || echo 0)
    ((shown >= 2)) && break
    sleep 0.1
done
if ((shown < 2)); then
    echo "dunst shows $shown notification(s), not 2; simulator log:" >&2
    cat "$work/sim.log" >&2
    exit 1
fi
sleep 1 # let dunst draw the second one; nothing more may come
shown=$(dunstctl count displayed)
if ((shown != 2)); then
    echo "dunst shows $shown notifications, not 2" >&2
    exit 1
fi
mkdir -p "$(dirname "$out")"
import -window root "$out"
echo "Wrote $out"
