#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-deps.sh
# What the engine tests load into the web view comes from npm, pinned: the
# accessibility rules, and the web players and the subtitle renderer media
# servers build on (the renderer bundled, as servers' builds bundle it). Each
# folder is installed once, when any file the tests load from it is missing.
for folder in tests/a11y tests/media; do
    missing=0
    case "$folder" in
        tests/a11y) files=(axe-core/axe.min.js) ;;
        tests/media) files=(hls.js/dist/hls.min.js dashjs/dist/modern/umd/dash.all.min.js
                            shaka-player/dist/shaka-player.compiled.js video.js/dist/video.min.js
                            .bundles/jassub.js .bundles/jassub-worker.js
                            .bundles/media-chrome.js howler/dist/howler.min.js) ;;
    esac
    for file in "${files[@]}"; do
        [[ -f "$folder/node_modules/$file" ]] || missing=1
    done
    if [[ $missing -eq 0 ]]; then
        continue
    fi
    if ! command -v npm >/dev/null; then
        sudo_cmd=()
        if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
        export DEBIAN_FRONTEND=noninteractive
        "${sudo_cmd[@]}" apt-get update -q
        "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends npm
    fi
    # No package's own install script runs: none is needed here, and one of the
    # renderer's would fetch a font list from the web.
    (cd "$folder" && npm ci --no-audit --no-fund --ignore-scripts)
    if [[ "$folder" == tests/media ]]; then
        (cd "$folder" && npm run --silent bundle)
    fi
done
if [[ ! -f build/test/build.ninja ]]; then
    cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DQUILLORA_TESTS=ON -DQUILLORA_SANITIZE=ON
fi
cmake --build build/test -j2
# Arguments pick tests, as ctest's own do: `./test.sh -L unit` runs one lane
# (tests/CMakeLists.txt names them).
if (($# > 0)); then
    ctest --test-dir build/test --output-on-failure -j2 "$@"
    exit
fi
# The unit lane first: it takes seconds, and a fault there stops the run before
# the window, media and program suites take their minutes.
ctest --test-dir build/test --output-on-failure -j2 -L unit
# clang-tidy (the Tools.Tidy test) runs beside the suites, on the CPU time they
# leave idle (tools/check-tidy.sh), rather than holding both cores alone; on one
# core, so that the other is free the moment a test wakes.
tidy_log=build/test/tidy-beside-tests.log
# A session of its own, so that a failed suite ends it with all its clang-tidys.
setsid ./tools/check-tidy.sh build/test 1 >"$tidy_log" 2>&1 &
tidy=$!
trap 'kill -- -"$tidy" 2>/dev/null || true' EXIT
ctest --test-dir build/test --output-on-failure -j2 -LE unit -E '^Tools\.Tidy$'
tidy_status=0
wait "$tidy" || tidy_status=$?
trap - EXIT
cat "$tidy_log"
if ((tidy_status != 0)); then
    echo "Tools.Tidy failed"
    exit 1
fi
# The release build's Debian package, installed here and started.
./tests/package/check_package.sh build/test/tests/external_tests \
    build/test/tests/user_path_tests
