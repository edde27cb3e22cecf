#!/usr/bin/env bash
# Fails, naming the file and line, when a source includes from a layer above its
# own. The layers, lowest first: base; content and bridge (each on base only); app
# (on all three); platform, the only one that touches GTK and WebKit, on all. A
# generated header ("generated/app/...") belongs to the layer its path names.
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A may_include=(
    [base]="base"
    [content]="base content"
    [bridge]="base bridge"
    [app]="base content bridge app"
    [platform]="base content bridge app platform"
)
status=0
for layer in "${!may_include[@]}"; do
    while IFS= read -r -d '' file; do
        while IFS=: read -r line folder; do
            if [[ " ${may_include[$layer]} " != *" $folder "* ]]; then
                echo "$file:$line: $layer may not include from $folder/"
                status=1
            fi
        done < <(grep -noE '^#include "(generated/)?[a-z_]*/' "$file" |
                 sed -E 's|^([0-9]+):#include "(generated/)?([a-z_]*)/|\1:\3|')
    done < <(find "$layer" \( -name '*.h' -o -name '*.cpp' \) -print0)
done
if ((status == 0)); then
    echo "every include runs downwards"
fi
exit $status
