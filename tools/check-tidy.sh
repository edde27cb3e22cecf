#!/usr/bin/env bash
# Runs clang-tidy, with the repository's .clang-tidy, over the program's own
# sources, as the test build compiles them (its compile_commands.json). Fails on
# any finding, and fails closed: without the build's compilation database, with
# a source of ours the build does not compile, or when clang-tidy itself fails.
# It runs in the idle scheduling class: it gets a core only when nothing else
# wants it, so it can run beside the tests (./test.sh does) without slowing them.
#   tools/check-tidy.sh [BUILD_DIR [JOBS]]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
jobs=${2:-2}
tidy=clang-tidy-16
runner=run-clang-tidy-16
database="$build/compile_commands.json"
if [[ ! -s "$database" ]]; then
    echo "clang-tidy: no compilation database at $database (configure the build first)"
    exit 1
fi
mapfile -t sources < <(git ls-files 'app/*.cpp' 'base/*.cpp' 'bridge/*.cpp' 'content/*.cpp' \
                           'platform/*.cpp' 2>/dev/null ||
                       find app base bridge content platform -name '*.cpp')
if ((${#sources[@]} == 0)); then
    echo "clang-tidy: no sources found"
    exit 1
fi
# Every source must be one the build compiles; one it does not would be checked
# with made-up flags, or not at all.
missing=$(python3 - "$database" "${sources[@]}" <<'PY'
import json, os, sys
compiled = {os.path.realpath(os.path.join(e["directory"], e["file"]))
            for e in json.load(open(sys.argv[1]))}
print("\n".join(s for s in sys.argv[2:] if os.path.realpath(s) not in compiled))
PY
)
if [[ -n "$missing" ]]; then
    echo "clang-tidy: not in the build's compilation database:"
    echo "$missing"
    exit 1
fi
# The sanitizer flags of the test build mean nothing to clang-tidy's own clang.
status=0
chrt --idle 0 "$runner" -quiet -clang-tidy-binary "$(command -v "$tidy")" -p "$build" -j "$jobs" \
    -extra-arg=-Wno-unknown-warning-option "${sources[@]}" >"$build/clang-tidy.log" 2>&1 ||
    status=$?
if grep -E "(warning|error):" "$build/clang-tidy.log"; then
    echo "clang-tidy found the above"
    exit 1
fi
if ((status != 0)); then
    tail -20 "$build/clang-tidy.log"
    echo "clang-tidy did not run to the end (status $status)"
    exit 1
fi
echo "clang-tidy: nothing found in ${#sources[@]} sources"
