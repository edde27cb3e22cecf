#!/usr/bin/env bash
# Playback cost: a 1080p30 H.264/AAC film (made here with ffmpeg) played from a
# loopback HTTPS server in Quillora and, in the same run, in Chromium app mode.
# Each plays inside a private virtual display and desktop session (session bus,
# sound server). Measured over the same 30 s window of playback: CPU seconds per
# second of the whole process tree, PSS of the tree halfway through, and the
# frames the player counted as dropped (getVideoPlaybackQuality). Medians over
# RUNS rounds, and the ratios.
#
#   bench/playback.sh [RUNS] [-- NAME=VALUE...]     (RUNS defaults to 3)
#
# With words after --, every round also plays in Quillora with them in its
# environment ("quillora+env"), to weigh one of the engine's levers side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/loopback_site.sh
read_bench_arguments "$@"
export QUILLORA_LEVER="${quillora_env[*]}"

./tools/install-deps.sh
for tool in chromium ffmpeg; do
    if ! command -v "$tool" >/dev/null; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$tool"
    fi
done
if [[ ! -f tests/media/node_modules/hls.js/dist/hls.min.js ]]; then
    (cd tests/media && npm ci --no-audit --no-fund --ignore-scripts)
fi
if [[ ! -f build/bench/build.ninja ]]; then
    cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLORA_BENCH=ON
fi
cmake --build build/bench -j2 --target playback_bench

films="$PWD/build/bench/films"
film="$films/film-1080p30.mp4"
if [[ ! -f $film ]]; then
    mkdir -p "$films"
    echo "making the 1080p30 film (once)"
    ffmpeg -hide_banner -loglevel error -y \
        -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=50" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=50" \
        -c:v libx264 -preset fast -b:v 6M -maxrate 8M -bufsize 12M -pix_fmt yuv420p -g 60 \
        -profile:v high -c:a aac -b:a 128k -movflags +faststart "$film"
fi

out=bench/results
mkdir -p "$out"
probe=build/bench/bench/playback_bench
player="$PWD/tests/media"
query="src=/film/film-1080p30.mp4&report-after=42"
warmup=8    # seconds from start to the measured window
window=30   # seconds measured

source bench/process_tree.sh

# Runs inside the private session: starts the player (command after the first
# two arguments), measures, and prints "cpu_per_second pss_kib report_json".
measure_inside() {
    local report_file=$1 warmup=$2 window=$3
    shift 3
    local home
    home=$(mktemp -d)
    HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
        XDG_CONFIG_HOME=$home/.config "$@" >"$report_file.out" 2>/dev/null &
    local pid=$!
    sleep "$warmup"
    local hz t1 t2 c1 c2 pss
    hz=$(getconf CLK_TCK)
    c1=$(tree_ticks "$pid"); t1=$(date +%s.%N)
    sleep $((window / 2))
    pss=$(tree_pss "$pid")
    sleep $((window - window / 2))
    c2=$(tree_ticks "$pid"); t2=$(date +%s.%N)
    for _ in $(seq 60); do
        grep -q '^report ' "$report_file" "$report_file.out" 2>/dev/null && break
        sleep 1
    done
    pkill -TERM -P "$pid" 2>/dev/null || true
    kill -TERM "$pid" 2>/dev/null || true
    sleep 0.5
    pkill -KILL -P "$pid" 2>/dev/null || true
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    rm -rf "$home"
    local report
    report=$(cat "$report_file" "$report_file.out" 2>/dev/null | sed -n 's/^report //p' | head -n1)
    python3 -c "import sys; print(f'{(int(sys.argv[2]) - int(sys.argv[1])) / int(sys.argv[3]) / (float(sys.argv[5]) - float(sys.argv[4])):.3f}')" \
        "$c1" "$c2" "$hz" "$t1" "$t2" | tr -d '\n'
    echo " $pss ${report:-{\}}"
}
export -f measure_inside

session() {
    ./tools/with-virtual-display.sh ./tools/with-desktop-session.sh bash -c "$@"
}

# run_player NAME: one run of "quillora" or "chromium" against its own server.
run_player() {
    local tmp
    tmp=$(mktemp)
    session '
        name=$0; report=$1; probe=$2; player=$3; films=$4; query=$5; warmup=$6; window=$7
        "$probe" serve "$player" "$films" >"$report" 2>/dev/null &
        server=$!
        for _ in $(seq 100); do grep -q "^certificate " "$report" && break; sleep 0.1; done
        origin=$(sed -n "s/^origin //p" "$report")
        certificate=$(sed -n "s/^certificate //p" "$report")
        # The certificate is the run'"'"'s own throwaway one; only this run'"'"'s
        # player is told to accept it.
        if [[ $name == quillora ]]; then
            measure_inside "$report" "$warmup" "$window" "$probe" quillora "$origin" \
                "$certificate" "$query"
        elif [[ $name == quillora+env ]]; then
            measure_inside "$report" "$warmup" "$window" env $QUILLORA_LEVER "$probe" quillora \
                "$origin" "$certificate" "$query"
        else
            measure_inside "$report" "$warmup" "$window" chromium \
                --app="$origin/test/player.html?$query" --window-size=1280,820 \
                --user-data-dir="$(mktemp -d)" --no-sandbox --disable-gpu --no-first-run \
                --ignore-certificate-errors --autoplay-policy=no-user-gesture-required \
                --disable-background-networking --disable-component-update --disable-sync
        fi
        kill "$server" 2>/dev/null || true
    ' "$1" "$tmp" "$PWD/$probe" "$player" "$films" "$query" "$warmup" "$window" | tail -n1 |
        sed "s/^/$1 /"
    rm -f "$tmp" "$tmp.out"
}

: >"$out/playback-raw.txt"
for i in $(seq "$runs"); do
    echo "round $i of $runs"
    run_player quillora | tee -a "$out/playback-raw.txt"
    if ((${#quillora_env[@]})); then
        run_player quillora+env | tee -a "$out/playback-raw.txt"
    fi
    run_player chromium | tee -a "$out/playback-raw.txt"
done

python3 - "$out/playback-raw.txt" <<'PY'
import json, statistics, sys
rows = {}
for line in open(sys.argv[1]):
    parts = line.split(maxsplit=3)
    if len(parts) < 4:
        continue
    name, cpu, pss, report = parts
    rows.setdefault(name, []).append((float(cpu), int(pss) / 1024, json.loads(report)))
med = {}
for name in ("quillora", "quillora+env", "chromium"):
    runs = rows.get(name, [])
    if not runs and name == "quillora+env":
        continue
    cpu = statistics.median(r[0] for r in runs) if runs else float("nan")
    pss = statistics.median(r[1] for r in runs) if runs else float("nan")
    dropped = [r[2].get("dropped") for r in runs if "dropped" in r[2]]
    frames = [r[2].get("frames") for r in runs if "frames" in r[2]]
    med[name] = (cpu, pss, statistics.median(dropped) if dropped else float("nan"))
    print(f"{name:12s} CPU {cpu:5.2f} s/s   PSS {pss:7.1f} MiB   dropped {med[name][2]} of "
          f"{statistics.median(frames) if frames else 'nan'} frames   ({len(runs)} runs)")
c = med["chromium"]
for name in ("quillora", "quillora+env"):
    if name in med:
        q = med[name]
        print(f"{name} / chromium: CPU {q[0] / c[0]:.2f}x, PSS {q[1] / c[1]:.2f}x, "
              f"dropped frames {q[2]} vs {c[2]}")
PY
