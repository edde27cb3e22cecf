#!/usr/bin/env bash
# Runs a command inside a private desktop session of its own: a runtime folder, a D-Bus session bus
# and a sound server whose only output is a null sink named "speakers" (its
# monitor, "speakers.monitor", records what was played). Nothing of the machine's
# own session is used, and both go away with the command.
set -euo pipefail

dir=$(mktemp -d)
bus_pid=
sound_pid=
cleanup() {
    if [[ -n "$sound_pid" ]]; then kill "$sound_pid" 2>/dev/null || true; fi
    if [[ -n "$bus_pid" ]]; then kill "$bus_pid" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT

dbus-daemon --session --nofork --nopidfile --address="unix:path=$dir/bus" \
    --print-address=3 3>"$dir/bus-address" 2>"$dir/bus.log" &
bus_pid=$!

cat >"$dir/sound.pa" <<PA
load-module module-null-sink sink_name=speakers
load-module module-native-protocol-unix socket=$dir/sound auth-anonymous=1
set-default-sink speakers
PA
mkdir -p "$dir/home"
# The sound server only writes a warning when it runs as root, as CI does.
HOME="$dir/home" XDG_RUNTIME_DIR="$dir" pulseaudio -n -F "$dir/sound.pa" --daemonize=no \
    --exit-idle-time=-1 --use-pid-file=no --log-target=file:"$dir/sound.log" \
    2>/dev/null &
sound_pid=$!

for _ in $(seq 200); do
    if [[ -s "$dir/bus-address" && -S "$dir/sound" ]]; then
        break
    fi
    sleep 0.05
done
if [[ ! -s "$dir/bus-address" || ! -S "$dir/sound" ]]; then
    echo "with-desktop-session: the session bus or the sound server did not start" >&2
    cat "$dir/bus.log" "$dir/sound.log" >&2 2>/dev/null || true
    exit 1
fi
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$dir/bus-address")
PULSE_SERVER="unix:$dir/sound"
# A desktop session always has its own runtime folder; the engine's sandbox puts
# its bus proxy there.
XDG_RUNTIME_DIR="$dir/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS PULSE_SERVER XDG_RUNTIME_DIR

"$@"
