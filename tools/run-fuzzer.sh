#!/usr/bin/env bash
# Runs a libFuzzer target for SECONDS on its seed corpus, writing the inputs it
# finds to a scratch folder so that the committed seeds stay as they are.
#   tools/run-fuzzer.sh FUZZER SEED_DIR SECONDS
set -euo pipefail
fuzzer=$1 seeds=$2 seconds=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$scratch/" \
    "$scratch" "$seeds"
