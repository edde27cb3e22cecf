#!/usr/bin/env bash
# How far a film's sound is from its picture in Quillora, against Chromium's app
# mode playing beside it in the same recording. Each program plays a film that
# flashes white for two frames and beeps for 40 ms every two seconds,
# Quillora's at 1000 Hz, Chromium's at 2500 Hz, from a loopback HTTPS server. Both
# windows share one virtual display and one desktop session
# (tools/with-desktop-session.sh); one ffmpeg records a patch of each window (60
# frames a second) and the session's speakers (the sound server's monitor) on one
# clock. A beep's start minus its flash's start is that program's offset (positive:
# the sound is late). The sound's place in the recording is the same for both
# programs, but the pictures are not: the first picture input's frames come out
# 0.4 to 0.6 s later than the second's, so the rounds take turns at which window
# is grabbed first, and Quillora's offset minus Chromium's is given for each order
# and as the mean of the two, in which the recording's own lag cancels. A flash
# every two seconds keeps offsets up to almost a second apart from the next pair's.
#
#   bench/av_sync.sh [RUNS] [-- QUILLORA-ENV...]   (RUNS defaults to 3; use an even number)
#
# With QUILLORA_SOUND_SERVER=pipewire the session's sound server is PipeWire with
# its PulseAudio server (installed from Debian's packages when missing) instead
# of PulseAudio itself.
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
if [[ "${QUILLORA_SOUND_SERVER:-}" == pipewire ]] && ! command -v pipewire-pulse >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        pipewire pipewire-pulse wireplumber
fi

work=$(mktemp -d)
trap 'kill $server_pid 2>/dev/null; [[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export work

site="$work/site"
mkdir -p "$site"
# film NAME BEEP-HZ
film() {
    ffmpeg -loglevel error \
        -f lavfi -i "color=black:size=640x360:rate=30,drawbox=w=iw:h=ih:color=white:t=fill:enable='lt(mod(t\,2)\,0.06)'" \
        -f lavfi -i "aevalsrc='if(lt(mod(t\,2)\,0.04)\,0.5*sin(2*PI*$2*t)\,0)':s=48000" \
        -t 40 -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k -shortest \
        -movflags +faststart "$site/$1.mp4"
}
# page NAME FILM BACKGROUND HEADER
page() {
    cat >"$site/$1" <<HTML
<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Film</title>
<style>
  body { margin: 0; background: #$3; }
  header { background: #$4; height: 24px; }
  video { display: block; width: 100vw; height: calc(100vh - 64px); background: #000; }
</style></head><body>
<header></header>
<video src="$2" autoplay playsinline></video>
</body></html>
HTML
}
film quillora 1000
film chromium 2500
page index.html quillora.mp4 0b6e4f f2c14e
page chromium.html chromium.mp4 3c1e6e 9ad1d4
start_site "$site"
export server

# The second window's left edge, and where in each window the probe records.
chromium_x=1300
probe_y=250

run_round() {
    local home out round first
    out=$(mktemp -p "$work" --suffix=.mkv)
    home=$(new_home connect)
    # Each round runs in a pipeline's subshell: the count is kept in a file.
    round=$(($(cat "$work/round" 2>/dev/null || echo 0) + 1))
    echo "$round" >"$work/round"
    first=quillora
    if ((round % 2 == 0)); then first=chromium; fi
    QUILLORA_SCREEN=2600x1000x24 ./tools/with-virtual-display.sh ./tools/with-desktop-session.sh bash -c '
        home=$1 out=$2 x=$3 y=$4 first=$5; shift 5
        start=$(date +%s%N)
        HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
            XDG_CONFIG_HOME=$home/.config "$@" >/dev/null 2>&1 &
        quillora=$!
        read -r _ cx cy < <(build/bench/bench/paint_probe "$start" 60 || echo timeout)
        build/bench/bench/click_at "$cx" "$cy"
        build/bench/bench/paint_probe "$start" 60 0b6e4f f2c14e >/dev/null || true
        chromium_app "${server}chromium.html" --window-position="$x,0" \
            --autoplay-policy=no-user-gesture-required >/dev/null 2>&1 &
        chromium=$!
        build/bench/bench/paint_probe "$start" 60 3c1e6e 9ad1d4 >/dev/null || true
        sleep 2
        # Every input keeps its wall-clock times (-copyts), so that the pictures
        # and the sound can be set side by side.
        quillora_patch="$DISPLAY+300,$y"
        chromium_patch="$DISPLAY+$((x + 300)),$y"
        patches=("$quillora_patch" "$chromium_patch")
        if [[ $first == chromium ]]; then patches=("$chromium_patch" "$quillora_patch"); fi
        ffmpeg -y -loglevel error -copyts \
            -t 16 -f x11grab -framerate 60 -video_size 64x64 -i "${patches[0]}" \
            -t 16 -f x11grab -framerate 60 -video_size 64x64 -i "${patches[1]}" \
            -t 16 -f pulse -i speakers.monitor \
            -map 0:v -map 1:v -map 2:a \
            -c:v rawvideo -pix_fmt gray -c:a pcm_s16le -ac 1 -ar 48000 "$out" &
        recording=$!
        sleep 8
        # How far ahead of the speakers each program writes: what the recording
        # hears early, as the null sink hands its monitor what it is given.
        pactl list sink-inputs | grep -E "application.name|Latency" >&2
        wait $recording || true
        for pid in $quillora $chromium; do
            kill -TERM $pid 2>/dev/null; sleep 0.3; pkill -KILL -P $pid 2>/dev/null
            kill -KILL $pid 2>/dev/null; wait $pid 2>/dev/null || true
        done
    ' _ "$home" "$out" "$chromium_x" "$probe_y" "$first" env "${quillora_env[@]}" \
        build/bench/quillora
    python3 - "$out" "$first" <<'PY'
import math, statistics, subprocess, sys
path, first = sys.argv[1], sys.argv[2]

def run(*args):
    return subprocess.run(args, check=True, capture_output=True).stdout

def flashes(stream):
    times = [float(t) for t in run("ffprobe", "-v", "error", "-select_streams", f"v:{stream}",
                                   "-show_entries", "frame=pts_time", "-of", "csv=p=0",
                                   path).split()]
    pixels = run("ffmpeg", "-v", "error", "-copyts", "-i", path, "-map", f"0:v:{stream}",
                 "-f", "rawvideo", "-")
    frame = 64 * 64
    bright = [sum(pixels[i * frame:(i + 1) * frame]) / frame for i in range(len(pixels) // frame)]
    return [times[i] for i in range(1, min(len(times), len(bright)))
            if bright[i] > 128 >= bright[i - 1]]

audio_start = float(run("ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                        "stream=start_time", "-of", "csv=p=0", path))
raw = run("ffmpeg", "-v", "error", "-copyts", "-i", path, "-map", "0:a", "-f", "s16le", "-")
samples = [int.from_bytes(raw[i:i + 2], "little", signed=True) for i in range(0, len(raw), 2)]
BLOCK = 120  # 2.5 ms

def beeps(hz):
    # Goertzel's filter over short blocks: the tone's strength in each.
    coefficient = 2 * math.cos(2 * math.pi * hz / 48000)
    power = []
    for start in range(0, len(samples) - BLOCK, BLOCK):
        s1 = s2 = 0.0
        for v in samples[start:start + BLOCK]:
            s1, s2 = v + coefficient * s1 - s2, s1
        power.append(s1 * s1 + s2 * s2 - coefficient * s1 * s2)
    threshold = max(power, default=0) / 10
    starts, quiet = [], 0
    for i, p in enumerate(power):
        if p > threshold:
            if quiet > 40:  # 0.1 s of quiet before: a new beep
                starts.append(audio_start + i * BLOCK / 48000)
            quiet = 0
        else:
            quiet += 1
    return starts

def offsets(stream, hz):
    tones = beeps(hz)
    found = []
    for f in flashes(stream):
        near = [b for b in tones if abs(b - f) < 0.95]
        if near:
            found.append(round((min(near, key=lambda b: abs(b - f)) - f) * 1000))
    return found

streams = {"quillora": 0, "chromium": 1} if first == "quillora" else {"quillora": 1, "chromium": 0}
quillora, chromium = offsets(streams["quillora"], 1000), offsets(streams["chromium"], 2500)
print("quillora", *quillora)
print("chromium", *chromium)
if quillora and chromium:
    print(f"difference-{first}-first",
          round(statistics.median(quillora) - statistics.median(chromium)))
PY
}

run_rounds av-sync-raw.txt

python3 - "bench/results/av-sync-raw.txt" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1]) if line.strip()]
print(f"{'':26s} {'median ms':>10s} {'min':>6s} {'max':>6s} {'values':>6s}  (sound minus picture)")
medians = {}
for name in ("quillora", "chromium", "difference-quillora-first", "difference-chromium-first"):
    values = [int(v) for r in rows if r[0] == name for v in r[1:]]
    if values:
        medians[name] = statistics.median(values)
        print(f"{name:26s} {medians[name]:10.0f} {min(values):6d} {max(values):6d} "
              f"{len(values):6d}")
    else:
        print(f"{name:26s} no flash and beep pairs recorded")
orders = [medians[n] for n in ("difference-quillora-first", "difference-chromium-first")
          if n in medians]
if len(orders) == 2:
    print(f"Quillora minus Chromium, the recording's lag cancelled: {sum(orders) / 2:.0f} ms")
else:
    print("run at least two rounds, one for each order, to cancel the recording's lag")
PY
