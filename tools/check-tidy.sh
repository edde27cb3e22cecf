#!/usr/bin/env bash
# Runs clang-tidy, with the repository's .clang-tidy, over the program's own
# sources, as the test build compiles them (its compile_commands.json). Fails on
# any finding.   tools/check-tidy.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
tidy=clang-tidy-16
runner=run-clang-tidy-16
sources=$(git ls-files 'app/*.cpp' 'base/*.cpp' 'bridge/*.cpp' 'content/*.cpp' 'platform/*.cpp' 2>/dev/null ||
          find app base bridge content platform -name '*.cpp')
# The sanitizer flags of the test build mean nothing to clang-tidy's own clang.
"$runner" -quiet -clang-tidy-binary "$(command -v "$tidy")" -p "$build" -j 2 \
    -extra-arg=-Wno-unknown-warning-option $sources 2>&1 | tee "$build/clang-tidy.log" |
    grep -E "(warning|error):" && { echo "clang-tidy found the above"; exit 1; }
echo "clang-tidy: nothing found"
