#!/usr/bin/env bash
# Start-up time and memory of Quillora against Chromium in app mode (and the
# engine's own MiniBrowser, GTK 4), measured in the same run. Runs alternate, each
# on a private Xvfb with a fresh home folder; one warm-up round, then RUNS counted
# rounds; medians and the ratios to Chromium are printed.
#
# Two measurements:
# - connect page: exec until the connect page is painted, and the summed PSS of the
#   process tree two seconds later (the others show the same page from a file);
# - after connecting: a loopback HTTPS server with a certificate made for the run
#   serves a library page. Quillora starts with that address saved and that
#   certificate among the ones its user chose to trust (the files its connect and
#   failure pages write), Connect is clicked as soon as the page shows, and the
#   time runs until the server's page is painted; PSS two seconds later. Chromium
#   opens the address directly (--app, certificate errors ignored).
#
#   bench/startup_and_memory.sh [RUNS] [--timeline]     (RUNS defaults to 5)
#
# --timeline first starts Quillora once for each measurement with QUILLORA_TIMELINE
# set and prints when each start-up milestone was reached, in ms after exec.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=5
timeline=false
for arg in "$@"; do
    case $arg in
        --timeline) timeline=true ;;
        *) runs=$arg ;;
    esac
done

./tools/install-deps.sh
source bench/process_tree.sh
source bench/loopback_site.sh
build_bench_tools

page="$PWD/page/index.html"
minibrowser=$(ls /usr/lib/*/webkitgtk-6.0/MiniBrowser | head -n1)
out="bench/results"
mkdir -p "$out"
work=$(mktemp -d)
trap 'kill $server_pid 2>/dev/null; rm -rf "$work"' EXIT

# --- the loopback server ------------------------------------------------------
start_site bench/server_page
# The server page's colours, for the probe.
server_colours=(0b6e4f f2c14e)

# measure NAME MODE COMMAND...: one start on a private display. MODE is "page"
# (time to the connect page), "connect" (click Connect on the connect page, time to
# the server's page) or "server" (time to the server's page). Prints
# "NAME SECONDS PSS-KiB CLICK-TO-PAINT-SECONDS WEB-PROCESSES"; with TIMELINE_FILE
# set, the program's milestone lines go there.
measure() {
    local name=$1 mode=$2
    shift 2
    local home
    home=$(new_home "$mode")
    ./tools/with-virtual-display.sh bash -c '
        home=$1 mode=$2 timeline_file=$3; shift 3
        start=$(date +%s%N)
        [[ -z $timeline_file ]] || echo "timeline exec $start" >"$timeline_file"
        HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
            XDG_CONFIG_HOME=$home/.config "$@" >/dev/null 2>>"${timeline_file:-/dev/null}" &
        pid=$!
        click_to_paint=-
        if [[ $mode == page ]]; then
            read -r secs x y < <(build/bench/bench/paint_probe "$start" 60 || echo timeout)
        else
            if [[ $mode == connect ]]; then
                read -r _ x y < <(build/bench/bench/paint_probe "$start" 60 || echo timeout)
                clicked=$(date +%s%N)
                [[ -z $timeline_file ]] || echo "timeline clicked-connect $clicked" >>"$timeline_file"
                build/bench/bench/click_at "$x" "$y"
            fi
            read -r secs _ < <(build/bench/bench/paint_probe "$start" 60 '"${server_colours[*]}"' \
                || echo timeout)
            if [[ $mode == connect && $secs != timeout ]]; then
                click_to_paint=$(python3 -c "print(f\"{$secs - ($clicked - $start) / 1e9:.3f}\")")
            fi
        fi
        sleep 2
        pss=$(tree_pss $pid)
        web=$(for p in $(tree_pids $pid); do cat /proc/$p/comm 2>/dev/null; done |
            grep -c "^WebKitWebProces" || true)
        kill -TERM $pid 2>/dev/null; sleep 0.3; pkill -KILL -P $pid 2>/dev/null; kill -KILL $pid 2>/dev/null
        wait $pid 2>/dev/null
        echo "$secs $pss $click_to_paint $web"
    ' _ "$home" "$mode" "${TIMELINE_FILE:-}" "$@" | tail -n1 | sed "s/^/$name /"
}

export work

run_round() {
    measure quillora page build/bench/quillora
    measure minibrowser page "$minibrowser" "file://$page"
    measure chromium page chromium_app "file://$page"
    measure quillora-connected connect build/bench/quillora
    measure chromium-connected server chromium_app "$server"
}

if $timeline; then
    for mode in page connect; do
        file="$work/timeline-$mode.txt"
        read -r _ secs _ < <(TIMELINE_FILE=$file measure quillora "$mode" \
            env QUILLORA_TIMELINE=1 build/bench/quillora)
        echo "timeline of one start, $mode (ms after exec):"
        python3 - "$file" "$secs" <<'PY'
import sys
lines = [l.split() for l in open(sys.argv[1]) if l.startswith("timeline ")]
exec_ns = int(lines[0][2])
for _, name, ns in lines:
    print(f"  {name:24s} {(int(ns) - exec_ns) / 1e6:8.1f}")
print(f"  {'painted (screen)':24s} {float(sys.argv[2]) * 1000:8.1f}")
PY
    done
fi

run_rounds raw.txt

python3 - "$out/raw.txt" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1]) if line.strip()]

def med(name, column):
    values = [float(r[column]) for r in rows if r[0] == name and r[column] not in ("timeout", "-")]
    return statistics.median(values) if values else float("nan")

names = ("quillora", "minibrowser", "chromium", "quillora-connected", "chromium-connected")
print(f"{'':20s} {'paint s':>8s} {'PSS MiB':>8s} {'click→paint s':>14s} {'web procs':>10s}")
for name in names:
    print(f"{name:20s} {med(name, 1):8.3f} {med(name, 2) / 1024:8.1f} {med(name, 3):14.3f} "
          f"{med(name, 4):10.0f}")
print()
print("ratios to Chromium app mode, same run (time, memory):")
for ours, theirs in (("quillora", "chromium"), ("minibrowser", "chromium"),
                     ("quillora-connected", "chromium-connected")):
    print(f"  {ours:20s} / {theirs:20s} time {med(ours, 1) / med(theirs, 1):.2f}x, "
          f"memory {med(ours, 2) / med(theirs, 2):.2f}x")
PY
