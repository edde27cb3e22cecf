#!/usr/bin/env bash
# How far a film's sound is from its picture, in Quillora and in Chromium's app
# mode, in the same run. The film flashes white for two frames and beeps for 40 ms
# at the start of every second; a loopback HTTPS server's page plays it from the
# start, filling its window. One ffmpeg records a patch of the screen (60 frames a
# second) and the session's speakers (the sound server's monitor) on one clock;
# the offset is each beep's start minus its flash's start, in ms (positive: the
# sound is late). Each program plays on a private Xvfb in a desktop session of its
# own (tools/with-desktop-session.sh); one warm-up round, then RUNS rounds. The
# recording's own offset changes from one start to the next, by more than half a second here:
# only the medians of many rounds say anything.
#
#   bench/av_sync.sh [RUNS] [-- QUILLORA-ENV...]   (RUNS defaults to 3)
#
# Words after "--" are set in Quillora's environment only (NAME=VALUE), to compare
# the engine's own settings the same way. With KEEP set, the recordings stay in the
# run's temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/install-deps.sh
source bench/loopback_site.sh
read_bench_arguments "$@"
build_bench_tools

work=$(mktemp -d)
trap 'kill $server_pid 2>/dev/null; [[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export work

site="$work/site"
mkdir -p "$site"
ffmpeg -loglevel error \
    -f lavfi -i "color=black:size=640x360:rate=30,drawbox=w=iw:h=ih:color=white:t=fill:enable='lt(mod(t\,1)\,0.06)'" \
    -f lavfi -i "aevalsrc='if(lt(mod(t\,1)\,0.04)\,0.8*sin(2*PI*1000*t)\,0)':s=48000" \
    -t 20 -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k -shortest \
    -movflags +faststart "$site/film.mp4"
cat >"$site/index.html" <<'HTML'
<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Film</title>
<style>
  body { margin: 0; background: #0b6e4f; }
  header { background: #f2c14e; height: 24px; }
  video { display: block; width: 100vw; height: calc(100vh - 64px); background: #000; }
</style></head><body>
<header></header>
<video src="film.mp4" autoplay playsinline></video>
</body></html>
HTML
start_site "$site"
# The header's colour and the page's below the film, for the probe.
page_colours=(0b6e4f f2c14e)

# measure NAME COMMAND...: prints "NAME OFFSET-MS..." (one per second recorded).
measure() {
    local name=$1 mode=server
    shift
    [[ $name != quillora* ]] || mode=connect
    local home
    home=$(new_home "$mode")
    ./tools/with-virtual-display.sh ./tools/with-desktop-session.sh bash -c '
        home=$1 mode=$2 out=$3; shift 3
        start=$(date +%s%N)
        HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
            XDG_CONFIG_HOME=$home/.config "$@" >/dev/null 2>&1 &
        pid=$!
        if [[ $mode == connect ]]; then
            read -r _ x y < <(build/bench/bench/paint_probe "$start" 60 || echo timeout)
            build/bench/bench/click_at "$x" "$y"
        fi
        build/bench/bench/paint_probe "$start" 60 '"${page_colours[*]}"' >/dev/null || true
        # Both inputs keep their wall-clock times (-copyts), so that the picture
        # and the sound can be set side by side.
        ffmpeg -y -loglevel error -copyts -t 12 -f x11grab -framerate 60 -video_size 64x64 \
            -i "$DISPLAY+300,250" -t 12 -f pulse -i speakers.monitor \
            -c:v rawvideo -pix_fmt gray -c:a pcm_s16le -ac 1 -ar 48000 "$out" || true
        kill -TERM $pid 2>/dev/null; sleep 0.3; pkill -KILL -P $pid 2>/dev/null; kill -KILL $pid 2>/dev/null
        wait $pid 2>/dev/null || true
    ' _ "$home" "$mode" "$work/$name.mkv" "$@"
    python3 - "$work/$name.mkv" "$name" <<'PY'
import subprocess, sys
path, name = sys.argv[1:3]

def run(*args):
    return subprocess.run(args, check=True, capture_output=True).stdout

times = [float(t) for t in run("ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                               "frame=pts_time", "-of", "csv=p=0", path).split()]
pixels = run("ffmpeg", "-v", "error", "-copyts", "-i", path, "-map", "0:v", "-f", "rawvideo", "-")
frame = 64 * 64
bright = [sum(pixels[i * frame:(i + 1) * frame]) / frame for i in range(len(pixels) // frame)]
audio_start = float(run("ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                        "stream=start_time", "-of", "csv=p=0", path))
samples = run("ffmpeg", "-v", "error", "-copyts", "-i", path, "-map", "0:a", "-f", "s16le", "-")
values = [int.from_bytes(samples[i:i + 2], "little", signed=True) for i in range(0, len(samples), 2)]

flashes = [times[i] for i in range(1, min(len(times), len(bright)))
           if bright[i] > 128 >= bright[i - 1]]
beeps, quiet = [], 0
for i, v in enumerate(values):
    if abs(v) > 8000:
        if quiet > 4800:  # at least 0.1 s of silence before: a new beep
            beeps.append(audio_start + i / 48000)
        quiet = 0
    else:
        quiet += 1
offsets = []
for f in flashes:
    near = [b for b in beeps if abs(b - f) < 0.45]
    if near:
        offsets.append(round((min(near, key=lambda b: abs(b - f)) - f) * 1000))
print(f"{name}: {len(flashes)} flashes, {len(beeps)} beeps", file=sys.stderr)
print(name, *offsets)
PY
}

run_round() {
    measure quillora env "${quillora_env[@]}" build/bench/quillora
    measure chromium chromium_app "$server" --autoplay-policy=no-user-gesture-required
}

run_rounds av-sync-raw.txt

python3 - "bench/results/av-sync-raw.txt" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1]) if line.strip()]
print(f"{'':10s} {'median ms':>10s} {'min':>6s} {'max':>6s} {'pairs':>6s}  (sound minus picture)")
for name in ("quillora", "chromium"):
    values = [int(v) for r in rows if r[0] == name for v in r[1:]]
    if values:
        print(f"{name:10s} {statistics.median(values):10.0f} {min(values):6d} {max(values):6d} "
              f"{len(values):6d}")
    else:
        print(f"{name:10s} no flash and beep pairs recorded")
PY
