#!/usr/bin/env bash
# Where the CPU time goes: a system-wide profile (perf, sampling every core) of one
# start of Quillora at the connect page, or of Quillora playing the 1080p film of
# bench/playback.sh, summarised by process, thread and library. With "start", a
# timeline shows in each 50 ms how busy the program's main thread, the web
# processes and the network process were, and how much of the machine was idle:
# what the start waits on. Needs the right to profile the whole machine (root, or
# kernel.perf_event_paranoid at 0 or below).
#
#   bench/profile.sh start [SECONDS]       (default 2: from exec on)
#   bench/profile.sh playback [SECONDS] [FILM]
#                      (default 10, after 10 s of playing; FILM one of the films
#                      bench/playback.sh made, its 1080p one unless named)
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-start}
seconds=${2:-}
film_name=${3:-film-1080p30-numbered.mp4}

./tools/install-deps.sh
if ! command -v perf >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends linux-perf
fi
if [[ ! -f build/bench/build.ninja ]]; then
    cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLORA_BENCH=ON
fi
cmake --build build/bench -j2 --target quillora playback_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home="$work/home"
mkdir -p "$home"
export HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
    XDG_CONFIG_HOME=$home/.config
report() {  # PROGRAM [--timeline]
    perf script -F comm,pid,tid,time,ip,dso -i "$work/perf.data" 2>/dev/null |
        python3 bench/profile_report.py "--cores=$(nproc)" "$@"
}

case $mode in
    start)
        ./tools/with-virtual-display.sh perf record -q -F 2000 -a -g -o "$work/perf.data" -- \
            timeout "${seconds:-2}" build/bench/quillora >/dev/null 2>&1 || true
        report quillora --timeline
        ;;
    playback)
        # bench/playback.sh makes the film once.
        film=build/bench/films/$film_name
        [[ -f $film ]] || { echo "run bench/playback.sh once first: it makes $film" >&2; exit 1; }
        ./tools/with-virtual-display.sh ./tools/with-desktop-session.sh bash -c '
            work=$0; seconds=$1; film_name=$2
            probe=build/bench/bench/playback_bench
            "$probe" serve "$PWD/tests/media" "$PWD/build/bench/films" >"$work/server" 2>/dev/null &
            server=$!
            for _ in $(seq 100); do grep -q "^certificate " "$work/server" && break; sleep 0.1; done
            "$probe" quillora "$(sed -n "s/^origin //p" "$work/server")" \
                "$(sed -n "s/^certificate //p" "$work/server")" \
                "src=/film/$film_name&report-after=60" >/dev/null 2>&1 &
            player=$!
            sleep 10
            perf record -q -F 999 -a -o "$work/perf.data" -- sleep "$seconds" >/dev/null 2>&1
            kill "$player" "$server" 2>/dev/null; wait 2>/dev/null || true
        ' "$work" "${seconds:-10}" "$film_name"
        report playback_bench
        ;;
    *)
        echo "usage: bench/profile.sh start [SECONDS] | playback [SECONDS] [FILM]" >&2
        exit 2
        ;;
esac
