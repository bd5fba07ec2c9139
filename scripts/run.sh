#!/usr/bin/env bash
# Starts Kestro. Without a display it starts a virtual one (Xvfb), shows the overlay there, saves a
# screenshot and keeps the program running until Ctrl+C.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/kestro}

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  echo "Starting Kestro. Press Ctrl+Shift+K to show the board; quit from its tray menu."
  exec "$program"
fi

echo "No display found: starting Kestro on a virtual display (Xvfb)."
children=()
cleanup() {
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT INT TERM

# Our own Xvfb's PID, never the newest one on the machine: another user's may have started since.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
children+=("$!")
for _ in $(seq 1 75); do
  [[ -s $display_file ]] && break
  sleep 0.2
done
number=$(head -n 1 "$display_file")
rm -f "$display_file"
[[ -n $number ]] || { echo "Xvfb did not start." >&2; exit 1; }
export DISPLAY=:$number
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]]; then
  eval "$(dbus-launch --sh-syntax)"
  children+=("$DBUS_SESSION_BUS_PID")
fi
openbox --sm-disable >/dev/null 2>&1 &
children+=("$!")
export NO_AT_BRIDGE=1

"$program" &
kestro=$!
children+=("$kestro")

# The board shows itself on the first start; otherwise the shortcut brings it up.
for _ in $(seq 1 50); do
  if xdotool search --onlyvisible --name '^Kestro$' >/dev/null 2>&1; then break; fi
  sleep 0.2
done
if ! xdotool search --onlyvisible --name '^Kestro$' >/dev/null 2>&1; then
  xdotool key ctrl+shift+k
  sleep 1
fi
sleep 1.5
mkdir -p test-output
shot=$PWD/test-output/kestro-overlay.png
import -window root "$shot"
echo "Kestro is running (pid $kestro) on virtual display $DISPLAY."
echo "Screenshot of the overlay: $shot"
echo "Press Ctrl+C to quit."
wait "$kestro"
