#!/usr/bin/env bash
# Runs a test command. When it fails and its output shows that LeakSanitizer's own
# thread-stopping tracer crashed while the process ended ("Tracer caught signal
# 11"; a fault of the sanitizer runtime that strikes now and then in processes
# with many threads, google/sanitizers#1353, and no leak report), the command runs
# again, up to three runs in all: under a loaded machine the media tests' GStreamer
# threads have crashed it twice in a row. Every other outcome, a leak report
# included, stands as it is.
#
#   retry-after-leak-checker-crash.sh COMMAND...
set -uo pipefail
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for attempt in 1 2 3; do
    "$@" 2>"$log"
    status=$?
    cat "$log" >&2
    if ((status == 0)) || ! grep -q "LeakSanitizer has encountered a fatal error" "$log" ||
        grep -q "ERROR: LeakSanitizer: detected memory leaks" "$log"; then
        exit "$status"
    fi
    ((attempt == 3)) || echo "the leak checker's tracer crashed at exit; running the test again" >&2
done
exit "$status"
