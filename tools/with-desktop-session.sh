#!/usr/bin/env bash
# Runs a command inside a private desktop session of its own: a runtime folder, a D-Bus session bus
# and a sound server whose only output is a null sink named "speakers" (its
# monitor, "speakers.monitor", records what was played). Nothing of the machine's
# own session is used, and both go away with the command. The sound server is
# PulseAudio, or PipeWire with its PulseAudio server when QUILLORA_SOUND_SERVER is
# "pipewire" (the benchmarks' choice; the tests use PulseAudio).
set -euo pipefail

dir=$(mktemp -d)
bus_pid=
sound_pid=
sound_pids=()
cleanup() {
    if [[ -n "$sound_pid" ]]; then kill "$sound_pid" "${sound_pids[@]}" 2>/dev/null || true; fi
    if [[ -n "$bus_pid" ]]; then kill "$bus_pid" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT

dbus-daemon --session --nofork --nopidfile --address="unix:path=$dir/bus" \
    --print-address=3 3>"$dir/bus-address" 2>"$dir/bus.log" &
bus_pid=$!

mkdir -p "$dir/home"
if [[ "${QUILLORA_SOUND_SERVER:-pulseaudio}" == pipewire ]]; then
    # PipeWire with its PulseAudio server, as current desktops run it: the same
    # null sink, answering on the same socket.
    mkdir -p "$dir/pipewire/pipewire.conf.d" "$dir/pipewire/pipewire-pulse.conf.d"
    cat >"$dir/pipewire/pipewire.conf.d/speakers.conf" <<CONF
context.objects = [
    { factory = adapter args = { factory.name = support.null-audio-sink node.name = speakers
      media.class = Audio/Sink audio.position = [ FL FR ] monitor.channel-volumes = true } }
]
CONF
    cat >"$dir/pipewire/pipewire-pulse.conf.d/socket.conf" <<CONF
pulse.properties = { server.address = [ "unix:$dir/sound" ] }
CONF
    for _ in $(seq 200); do
        [[ -s "$dir/bus-address" ]] && break
        sleep 0.05
    done
    export_session() {
        HOME="$dir/home" XDG_RUNTIME_DIR="$dir" XDG_CONFIG_HOME="$dir" \
            DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$dir/bus-address")" "$@" >>"$dir/sound.log" 2>&1 &
        sound_pids+=($!)
    }
    export_session pipewire
    sleep 0.3
    export_session wireplumber
    export_session pipewire-pulse
    sound_pid=${sound_pids[0]}
else
    cat >"$dir/sound.pa" <<PA
load-module module-null-sink sink_name=speakers
load-module module-native-protocol-unix socket=$dir/sound auth-anonymous=1
set-default-sink speakers
PA
    # The sound server only writes a warning when it runs as root, as CI does.
    HOME="$dir/home" XDG_RUNTIME_DIR="$dir" pulseaudio -n -F "$dir/sound.pa" --daemonize=no \
        --exit-idle-time=-1 --use-pid-file=no --log-target=file:"$dir/sound.log" \
        2>/dev/null &
    sound_pid=$!
fi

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
