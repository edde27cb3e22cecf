#!/usr/bin/env bash
# Playback cost: a film (made here with ffmpeg) played from a loopback HTTPS
# server in Quillora and, in the same run, in Chromium app mode. Each plays inside
# a private virtual display and desktop session (session bus, sound server).
# Measured over the same window of playback: CPU seconds per second of the whole
# process tree, PSS of the tree halfway through, the frames that reached the
# screen (read off the display by screen_frames: the film carries its frame
# numbers) and the frames the player counted as dropped (getVideoPlaybackQuality).
# Medians over RUNS rounds, and the ratios.
#
#   bench/playback.sh [4k] [RUNS] [-- NAME=VALUE...]     (RUNS defaults to 3)
#
# The film is 1080p30 H.264 with AAC, 6 Mb/s; with "4k", 2160p30 HEVC Main 10 at
# 16 Mb/s, as a NAS serves a film from a disc copy.
#
# With words after --, every round also plays in Quillora with them in its
# environment ("quillora+env"), to weigh one of the engine's levers side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/loopback_site.sh
kind=1080p
if [[ ${1:-} == 4k ]]; then
    kind=2160p
    shift
fi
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
cmake --build build/bench -j2 --target playback_bench screen_frames

# The frame number, in base 4, as four grey quadrants around the middle of the
# picture (what screen_frames reads).
numbered() {
    local width=$1 height=$2 seconds=$3
    echo "nullsrc=size=2x2:rate=30:duration=$seconds,format=gray,
geq=lum='85*mod(floor(N/pow(4\,3-(X+2*Y)))\,4)',
scale=$((width / 2)):$((height / 2)):flags=neighbor" | tr -d '\n'
}

films="$PWD/build/bench/films"
mkdir -p "$films"
seconds=50  # the warm-up, the measured window and the player's report, with room
if [[ $kind == 1080p ]]; then
    film_name=film-1080p30-numbered.mp4
    codec=(-c:v libx264 -preset fast -b:v 6M -maxrate 8M -bufsize 12M -pix_fmt yuv420p -g 60
        -profile:v high)
    size=(1920 1080)
else
    film_name=film-2160p30-hevc10.mp4
    codec=(-c:v libx265 -preset fast -b:v 16M -pix_fmt yuv420p10le -tag:v hvc1
        -x265-params log-level=error -colorspace bt709 -color_primaries bt709 -color_trc bt709)
    size=(3840 2160)
fi
film="$films/$film_name"
if [[ ! -f $film ]]; then
    echo "making the film $film_name (once; a 4K film takes a while)"
    ffmpeg -hide_banner -loglevel error -y \
        -f lavfi -i "testsrc2=size=${size[0]}x${size[1]}:rate=30:duration=$seconds" \
        -f lavfi -i "$(numbered "${size[@]}" "$seconds")" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
        -filter_complex "[0][1]overlay=$((size[0] / 4)):$((size[1] / 4)):shortest=1[v]" \
        -map "[v]" -map 2:a "${codec[@]}" -c:a aac -b:a 128k -movflags +faststart -f mp4 "$film.part"
    mv "$film.part" "$film"
fi

out=bench/results
mkdir -p "$out"
probe=build/bench/bench/playback_bench
player="$PWD/tests/media"
query="src=/film/$film_name&report-after=42"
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
    "$screen_frames" "$window" >"$report_file.frames" &
    local counter=$!
    c1=$(tree_ticks "$pid"); t1=$(date +%s.%N)
    sleep $((window / 2))
    pss=$(tree_pss "$pid")
    sleep $((window - window / 2))
    c2=$(tree_ticks "$pid"); t2=$(date +%s.%N)
    wait "$counter" || true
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
    local report shown
    report=$(cat "$report_file" "$report_file.out" 2>/dev/null | sed -n 's/^report //p' | head -n1)
    shown=$(sed -n 's/^shown \([0-9]*\) of \([0-9]*\) .*/\1 \2/p' "$report_file.frames")
    python3 -c "import sys; print(f'{(int(sys.argv[2]) - int(sys.argv[1])) / int(sys.argv[3]) / (float(sys.argv[5]) - float(sys.argv[4])):.3f}')" \
        "$c1" "$c2" "$hz" "$t1" "$t2" | tr -d '\n'
    echo " $pss ${shown:-0 0} ${report:-{\}}"
}
export -f measure_inside

# The whole session (display, sound server, player, counter) on the same two
# cores, the machine the figures are for; CORES="0-3" for another.
session() {
    taskset -c "${CORES:-0,1}" ./tools/with-virtual-display.sh ./tools/with-desktop-session.sh \
        bash -c "$@"
}

# run_player NAME: one run of "quillora" or "chromium" against its own server.
run_player() {
    local tmp
    tmp=$(mktemp)
    session '
        name=$0; report=$1; probe=$2; player=$3; films=$4; query=$5; warmup=$6; window=$7
        screen_frames=$8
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
    ' "$1" "$tmp" "$PWD/$probe" "$player" "$films" "$query" "$warmup" "$window" \
        "$PWD/build/bench/bench/screen_frames" | tail -n1 |
        sed "s/^/$1 /"
    rm -f "$tmp" "$tmp.out" "$tmp.frames"
}

: >"$out/playback-$kind-raw.txt"
for i in $(seq "$runs"); do
    echo "round $i of $runs"
    run_player quillora | tee -a "$out/playback-$kind-raw.txt"
    if ((${#quillora_env[@]})); then
        run_player quillora+env | tee -a "$out/playback-$kind-raw.txt"
    fi
    run_player chromium | tee -a "$out/playback-$kind-raw.txt"
done

python3 - "$out/playback-$kind-raw.txt" <<'PY'
import json, statistics, sys
rows = {}
for line in open(sys.argv[1]):
    parts = line.split(maxsplit=5)
    if len(parts) < 6:
        continue
    name, cpu, pss, shown, counted, report = parts
    rows.setdefault(name, []).append((float(cpu), int(pss) / 1024, json.loads(report),
                                      int(shown), int(counted)))
med = {}
for name in ("quillora", "quillora+env", "chromium"):
    runs = rows.get(name, [])
    if not runs and name == "quillora+env":
        continue
    cpu = statistics.median(r[0] for r in runs) if runs else float("nan")
    pss = statistics.median(r[1] for r in runs) if runs else float("nan")
    dropped = [r[2].get("dropped") for r in runs if "dropped" in r[2]]
    frames = [r[2].get("frames") for r in runs if "frames" in r[2]]
    shown = statistics.median(r[3] for r in runs) if runs else 0
    counted = statistics.median(r[4] for r in runs) if runs else 0
    med[name] = (cpu, pss, statistics.median(dropped) if dropped else float("nan"), shown)
    print(f"{name:12s} CPU {cpu:5.2f} s/s   PSS {pss:7.1f} MiB   on screen {shown:g} of "
          f"{counted:g} frames   player: dropped {med[name][2]} of "
          f"{statistics.median(frames) if frames else 'nan'}   ({len(runs)} runs)")
c = med["chromium"]
for name in ("quillora", "quillora+env"):
    if name in med:
        q = med[name]
        print(f"{name} / chromium: CPU {q[0] / c[0]:.2f}x, PSS {q[1] / c[1]:.2f}x, "
              f"frames on screen {q[3]:g} vs {c[3]:g}, dropped by the player's count {q[2]} "
              f"vs {c[2]}")
PY
