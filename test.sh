#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-deps.sh
if [[ ! -f build/test/build.ninja ]]; then
    cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DQUILLORA_TESTS=ON -DQUILLORA_SANITIZE=ON
fi
cmake --build build/test -j2
ctest --test-dir build/test --output-on-failure -j2 "$@"
