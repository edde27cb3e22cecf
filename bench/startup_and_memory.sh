#!/usr/bin/env bash
# Time from exec to the connect page painted, and the memory (summed PSS of the
# process and all its children) two seconds later, for Quillora and two other ways
# of showing the same page: the engine's own MiniBrowser (GTK 4) and Chromium in
# app mode. Runs alternate, each on a private Xvfb with a fresh home folder; one
# warm-up round, then RUNS counted rounds; medians are printed.
#
#   bench/startup_and_memory.sh [RUNS]     (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}

./tools/install-deps.sh
if ! command -v chromium >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends chromium
fi
if [[ ! -f build/bench/build.ninja ]]; then
    cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLORA_BENCH=ON
fi
cmake --build build/bench -j2 --target quillora paint_probe

page="$PWD/page/index.html"
minibrowser=$(ls /usr/lib/*/webkitgtk-6.0/MiniBrowser | head -n1)
out="bench/results"
mkdir -p "$out"

source bench/process_tree.sh

measure() {  # name, command...
    local name=$1
    shift
    local home
    home=$(mktemp -d)
    ./tools/with-virtual-display.sh bash -c '
        home=$1; shift
        start=$(date +%s%N)
        HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
            XDG_CONFIG_HOME=$home/.config "$@" >/dev/null 2>&1 &
        pid=$!
        secs=$(build/bench/bench/paint_probe "$start" 60 || echo timeout)
        sleep 2
        pss=$(tree_pss $pid)
        kill -TERM $pid 2>/dev/null; sleep 0.3; pkill -KILL -P $pid 2>/dev/null; kill -KILL $pid 2>/dev/null
        wait $pid 2>/dev/null
        echo "$secs $pss"
    ' _ "$home" "$@" | tail -n1 | sed "s/^/$name /"
    rm -rf "$home"
}

run_round() {
    measure quillora build/bench/quillora
    measure minibrowser "$minibrowser" "file://$page"
    measure chromium chromium --app="file://$page" --window-size=1280,820 \
        --user-data-dir="$(mktemp -d)" --no-sandbox --disable-gpu --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync
}

echo "warm-up round"
run_round >/dev/null
: >"$out/raw.txt"
for i in $(seq "$runs"); do
    echo "round $i of $runs"
    run_round | tee -a "$out/raw.txt"
done

python3 - "$out/raw.txt" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1]) if line.strip()]
med = {}
for name in ("quillora", "minibrowser", "chromium"):
    times = [float(r[1]) for r in rows if r[0] == name and r[1] != "timeout"]
    mems = [int(r[2]) / 1024 for r in rows if r[0] == name]
    med[name] = (statistics.median(times) if times else float("nan"),
                 statistics.median(mems) if mems else float("nan"))
    print(f"{name:12s} paint {med[name][0]:6.3f} s   PSS {med[name][1]:7.1f} MiB   "
          f"({len(times)} runs)")
q = med["quillora"]
for other in ("minibrowser", "chromium"):
    o = med[other]
    print(f"quillora / {other}: time {q[0] / o[0]:.2f}x, memory {q[1] / o[1]:.2f}x")
PY
