#!/usr/bin/env bash
# Kills every web process of this user (so run nothing else of the engine's
# meanwhile) twice, GAP seconds apart, ROUNDS times, and says whether the
# embedder lived. Run on an X display:
#   cc reload_on_end.c -o /tmp/reload_on_end $(pkg-config --cflags --libs webkitgtk-6.0)
#   ./kill_twice.sh /tmp/reload_on_end [GAP] [ROUNDS]
set -u
program=$1
gap=${2:-0.2}
rounds=${3:-10}
HOME=$(mktemp -d)
export HOME
"$program" >"$HOME/log" 2>&1 &
pid=$!
sleep 4
for round in $(seq "$rounds"); do
    pkill -9 -u "$(id -u)" -f WebKitWebProcess
    sleep "$gap"
    pkill -9 -u "$(id -u)" -f WebKitWebProcess
    sleep 2
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        echo "round $round: the embedder ended with status $?"
        grep -m1 -o 'readPIDFromPeer.*' "$HOME/log"
        exit 1
    fi
done
echo "the embedder lived through $rounds rounds"
kill "$pid"
