#!/usr/bin/env bash
# Fails, naming the places, when a C++ source of the repository is not formatted
# as .clang-format says. Fix with: tools/check-format.sh --fix
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(--dry-run -Werror)
if [[ "${1:-}" == "--fix" ]]; then
    mode=(-i)
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z '*.cpp' '*.h'
else
    find app base bench bridge content page platform tests tools -path '*/node_modules' -prune \
        -o \( -name '*.cpp' -o -name '*.h' \) -print0
fi | xargs -0 clang-format "${mode[@]}"
