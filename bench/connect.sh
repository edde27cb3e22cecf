#!/usr/bin/env bash
# Connect, as a user does it: the address typed into the connect page with key
# presses, Return, and the time until the server's page is painted. Quillora
# against the engine's floor (bench/engine_floor.cpp: GTK 4 and WebKitGTK 6.0
# with Quillora's engine settings and nothing else) and Chromium in app mode,
# measured in the same run, alternating, each on a private Xvfb.
#
# Two starts of each program per round:
# - first: a new home (no GStreamer registry, no caches), with the loopback
#   server's certificate trusted as the user's choice would trust it;
# - returning: the same home started again, as a returning user starts it.
# Printed: per program and start, the median of exec → connect page painted,
# Return → server's page painted, and the PSS of the process tree 2 s after, and
# the ratios to Chromium's.
#
#   bench/connect.sh [RUNS] [-- NAME=VALUE...]   (RUNS defaults to 3; the words
#                                                after -- go into Quillora's
#                                                environment only)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/process_tree.sh
source bench/loopback_site.sh
read_bench_arguments "$@"

./tools/install-deps.sh
build_bench_tools
cmake --build build/bench -j2 --target engine_floor

work=$(mktemp -d)
trap 'kill $server_pid 2>/dev/null; rm -rf "$work"' EXIT
export work
start_site bench/server_page
host=127.0.0.1
server_colours="0b6e4f f2c14e"
floor_page="file://$PWD/bench/connect_page/index.html"

# One start on a private display: waits for the connect page, types the
# address, presses Return, waits for the server's page.
# Prints "NAME PAGE-SECONDS RETURN-TO-PAINT-SECONDS PSS-KiB".
measure() {
    local name=$1 home=$2
    shift 2
    ./tools/with-virtual-display.sh bash -c '
        name=$1 home=$2 server=$3 colours=$4; shift 4
        start=$(date +%s%N)
        HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
            XDG_CONFIG_HOME=$home/.config "$@" >/dev/null 2>&1 &
        pid=$!
        read -r page _ < <(build/bench/bench/paint_probe "$start" 60 || echo timeout)
        returned=-
        painted=timeout
        if [[ $page != timeout ]]; then
            sleep 0.3
            xdotool key ctrl+a
            xdotool type --delay 10 "$server"
            sleep 0.2
            returned=$(date +%s%N)
            xdotool key Return
            read -r painted _ < <(build/bench/bench/paint_probe "$start" 60 $colours \
                || echo timeout)
        fi
        after=-
        if [[ $painted != timeout && $returned != - ]]; then
            after=$(python3 -c "print(f\"{$painted - ($returned - $start) / 1e9:.3f}\")")
        fi
        sleep 2
        pss=$(tree_pss $pid)
        kill -TERM $pid 2>/dev/null; sleep 0.5; pkill -KILL -P $pid 2>/dev/null
        kill -KILL $pid 2>/dev/null; wait $pid 2>/dev/null
        echo "$name $page $after $pss"
    ' _ "$name" "$home" "$server" "$server_colours" "$@" | tail -n1
}

quillora_home() {
    local home
    home=$(new_home connect)
    rm -f "$home/.local/share/quillora/server-address"
    echo "$home"
}

run_round() {
    local home
    home=$(quillora_home)
    measure quillora-first "$home" env "${quillora_env[@]}" build/bench/quillora
    measure quillora-returning "$home" env "${quillora_env[@]}" build/bench/quillora
    home=$(mktemp -d -p "$work")
    measure floor-first "$home" build/bench/bench/engine_floor "$floor_page" "$work/cert.pem" "$host"
    measure floor-returning "$home" build/bench/bench/engine_floor "$floor_page" "$work/cert.pem" \
        "$host"
    home=$(mktemp -d -p "$work")
    measure chromium-first "$home" chromium_app "$floor_page" --user-data-dir="$home/chromium"
    measure chromium-returning "$home" chromium_app "$floor_page" --user-data-dir="$home/chromium"
}

run_rounds connect-raw.txt

python3 - bench/results/connect-raw.txt <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1]) if line.strip()]

def med(name, column):
    values = [float(r[column]) for r in rows if r[0] == name and r[column] not in ("timeout", "-")]
    return statistics.median(values) if values else float("nan")

print(f"{'':20s} {'page s':>8s} {'Return→paint s':>15s} {'PSS MiB':>8s}")
for program in ("quillora", "floor", "chromium"):
    for start in ("first", "returning"):
        name = f"{program}-{start}"
        print(f"{name:20s} {med(name, 1):8.3f} {med(name, 2):15.3f} {med(name, 3) / 1024:8.1f}")
print()
print("ratios to Chromium app mode, same run (page, Return→paint, memory):")
for program in ("quillora", "floor"):
    for start in ("first", "returning"):
        ours, theirs = f"{program}-{start}", f"chromium-{start}"
        print(f"  {ours:20s} {med(ours, 1) / med(theirs, 1):5.2f}x "
              f"{med(ours, 2) / med(theirs, 2):5.2f}x {med(ours, 3) / med(theirs, 3):5.2f}x")
PY
