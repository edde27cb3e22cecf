#!/usr/bin/env bash
# A media library's poster wall: 3,000 lazy-loaded posters (300x450 JPEG, each
# its own address, as a server's image addresses are) on a loopback HTTPS server,
# scrolled to the bottom with PageDown as a user pages through it. Quillora and
# Chromium in app mode alternate in the same run, each on a private Xvfb with a
# fresh home folder; one warm-up round, then RUNS counted rounds.
#
# For each: seconds from the first PageDown until the wall's last row is painted
# (the keys go at one every 40 ms, as a held key repeats), the summed PSS of the
# process tree 3 and 20 seconds after the bottom is reached, and at 3 seconds
# where it lay (per process; heaps, shared memory, mapped files).
#
#   bench/poster_library.sh [RUNS] [-- QUILLORA-ENV...]   (RUNS defaults to 3)
#
# Words after "--" are set in Quillora's environment only (NAME=VALUE), to compare
# the engine's own settings the same way. FLOORS="..." adds, to every round, the
# engine's floor (bench/engine_floor.cpp) once per word, each word its
# environment: FLOORS="FLOOR_CACHE_MODEL=web-browser FLOOR_CACHE_MODEL=document-viewer
# FLOOR_MEMORY_LIMIT=300" weighs the cache model and the memory-pressure limit.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/install-deps.sh
source bench/process_tree.sh
source bench/loopback_site.sh
read_bench_arguments "$@"
build_bench_tools

work=$(mktemp -d)
trap 'kill $server_pid 2>/dev/null; rm -rf "$work"' EXIT
export work

# --- the library -------------------------------------------------------------
# Sixty distinct grey posters (no colour of theirs can pass for the page's marks),
# served under 3,000 addresses, so that each is fetched and decoded on its own.
site="$work/site"
mkdir -p "$site/posters"
ffmpeg -loglevel error -f lavfi -i testsrc2=size=300x450:rate=1 -frames:v 60 \
    -vf format=gray -q:v 4 "$work/poster%02d.jpg"
python3 - "$site" "$work" <<'PY'
import os, sys
site, work = sys.argv[1:3]
count = 3000
for i in range(count):
    os.symlink(f"{work}/poster{i % 60 + 1:02d}.jpg", f"{site}/posters/{i}.jpg")
tiles = "\n".join(
    f'<figure><img src="/posters/{i}.jpg" loading="lazy" decoding="async" width="160" '
    f'height="240" alt=""><figcaption>Film {i + 1}</figcaption></figure>' for i in range(count))
open(f"{site}/index.html", "w").write(f"""<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Library</title>
<style>
  body {{ margin: 0; background: #0b6e4f; font: 14px sans-serif; color: #fff; }}
  header {{ background: #f2c14e; color: #111; padding: 16px 24px; font-size: 20px; }}
  main {{ display: grid; grid-template-columns: repeat(auto-fill, 160px); gap: 20px; padding: 24px; }}
  figure {{ margin: 0; }}
  img {{ display: block; background: #14845f; border-radius: 4px; }}
  footer {{ display: flex; height: 120px; }}
  footer div {{ flex: 1; }}
</style></head><body>
<header>Library</header>
<main>
{tiles}
</main>
<footer><div style="background: #7a1fa2"></div><div style="background: #e8590c"></div></footer>
</body></html>
""")
PY
start_site "$site"
library_colours=(0b6e4f f2c14e)
bottom_colours=(7a1fa2 e8590c)

# measure NAME COMMAND...: prints "NAME SECONDS PSS-KiB PSS-KiB-LATER WHERE", WHERE as
# tree_pss_by_kind prints it.
measure() {
    local name=$1 mode=server
    shift
    [[ $name != quillora* ]] || mode=connect
    local home
    home=$(new_home "$mode")
    ./tools/with-virtual-display.sh bash -c '
        home=$1 mode=$2; shift 2
        start=$(date +%s%N)
        HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
            XDG_CONFIG_HOME=$home/.config "$@" >/dev/null 2>&1 &
        pid=$!
        if [[ $mode == connect ]]; then
            read -r _ x y < <(build/bench/bench/paint_probe "$start" 60 || echo timeout)
            build/bench/bench/click_at "$x" "$y"
        fi
        read -r _ x y < <(build/bench/bench/paint_probe "$start" 60 '"${library_colours[*]}"' \
            || echo timeout)
        # The pointer rests on the library header, so that its window has the keys.
        build/bench/bench/click_at "$x" "$y"
        sleep 1
        paged=$(date +%s%N)
        xdotool key --delay 40 --repeat 3000 Next &
        keys=$!
        read -r secs _ < <(build/bench/bench/paint_probe "$paged" 180 '"${bottom_colours[*]}"' \
            || echo timeout)
        kill $keys 2>/dev/null || true
        sleep 3
        pss=$(tree_pss $pid)
        kinds=$(tree_pss_by_kind $pid)
        sleep 17
        later=$(tree_pss $pid)
        kill -TERM $pid 2>/dev/null; sleep 0.3; pkill -KILL -P $pid 2>/dev/null; kill -KILL $pid 2>/dev/null
        wait $pid 2>/dev/null
        echo "$secs $pss $later $kinds"
    ' _ "$home" "$mode" "$@" | tail -n1 | sed "s/^/$name /"
}

read -r -a floors <<<"${FLOORS:-}"
run_round() {
    measure quillora env "${quillora_env[@]}" build/bench/quillora
    measure chromium chromium_app "$server"
    for floor in "${floors[@]}"; do
        measure "floor:$floor" env "$floor" build/bench/bench/engine_floor "$server" \
            "$work/cert.pem" 127.0.0.1
    done
}

run_rounds posters-raw.txt

python3 - "bench/results/posters-raw.txt" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1]) if line.strip()]

def med(name, column):
    values = [float(r[column]) for r in rows if r[0] == name and r[column] != "timeout"]
    return statistics.median(values) if values else float("nan")

names = list(dict.fromkeys(r[0] for r in rows))
print(f"{'':40s} {'to bottom s':>12s} {'PSS MiB':>8s} {'PSS 20 s MiB':>13s}")
for name in names:
    print(f"{name:40s} {med(name, 1):12.2f} {med(name, 2) / 1024:8.1f} {med(name, 3) / 1024:13.1f}")
for name in names:
    print(f"{name}, where the memory lay:", *[r[4] for r in rows if r[0] == name and len(r) > 4])
print("ratios to Chromium app mode, same run: "
      f"time {med('quillora', 1) / med('chromium', 1):.2f}x, "
      f"memory {med('quillora', 2) / med('chromium', 2):.2f}x, "
      f"later {med('quillora', 3) / med('chromium', 3):.2f}x")
for name in names:
    if name.startswith("floor:"):
        print(f"{name} / chromium: memory {med(name, 2) / med('chromium', 2):.2f}x, "
              f"later {med(name, 3) / med('chromium', 3):.2f}x")
PY
