#!/usr/bin/env bash
# Installs what is missing, builds Quillora and starts it.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-deps.sh
if [[ ! -f build/release/build.ninja ]]; then
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build build/release -j2 --target quillora

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "No screen found (neither DISPLAY nor WAYLAND_DISPLAY is set):"
    echo "running Quillora on a virtual X display (Xvfb). Nothing will show on a screen."
    exec ./tools/with-virtual-display.sh build/release/quillora
fi
exec build/release/quillora
