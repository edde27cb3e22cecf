#!/usr/bin/env bash
# Runs a command on a private virtual X display (Xvfb picks a free number itself,
# so several of these can run side by side). The display goes away with the command.
# -noreset: by default the server resets when its last client leaves, and a
# client that connects during the reset is turned away (a test that closes its
# connection and opens the next one at once lost about 1 in 20).
# QUILLORA_SCREEN sets the screen's size and depth (default 1600x1000x24).
set -euo pipefail

dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 "${QUILLORA_SCREEN:-1600x1000x24}" -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb_pid=$!
cleanup() {
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT

for _ in $(seq 200); do
    if [[ -s "$dir/display" ]]; then
        break
    fi
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
        cat "$dir/xvfb.log" >&2
        exit 1
    fi
    sleep 0.05
done
DISPLAY=":$(tr -d '[:space:]' <"$dir/display")"
export DISPLAY
unset WAYLAND_DISPLAY

"$@"
