#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails on an include in src/ that goes against the layers of docs/architecture.md: an internal
# header is named with its folder ("undo/MoveUndo.h") and included only from its own layer or one
# above it. Public headers (<docmodel/...>) are the API every layer may use.
#
#   tools/check-layers.sh [SOURCE_DIR]
set -euo pipefail
src=${1:-"$(dirname "${BASH_SOURCE[0]}")/../src"}

# Bottom first: each layer may include the internal headers of the layers before it.
layers=(persistence undo model document views)

rank() {
    local i
    for i in "${!layers[@]}"; do
        [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }
    done
    echo -1
}

faults=0
while IFS= read -r file; do
    relative=${file#"$src"/}
    own=$(rank "${relative%%/*}")
    if [ "$own" -lt 0 ]; then
        echo "$relative: not in a layer (${layers[*]})"
        faults=$((faults + 1))
        continue
    fi
    while IFS=: read -r line target; do
        folder=${target%%/*}
        if [ "$folder" = "$target" ]; then
            echo "$relative:$line: \"$target\" does not name its folder"
            faults=$((faults + 1))
            continue
        fi
        theirs=$(rank "$folder")
        if [ "$theirs" -lt 0 ] || [ ! -f "$src/$target" ]; then
            echo "$relative:$line: \"$target\" is no header of src/"
            faults=$((faults + 1))
        elif [ "$theirs" -gt "$own" ]; then
            echo "$relative:$line: ${relative%%/*} includes \"$target\" of the layer above it"
            faults=$((faults + 1))
        fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"' "$file" |
        sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/')
done < <(find "$src" -name '*.cpp' -o -name '*.h' | sort)

if [ "$faults" -gt 0 ]; then
    echo "check-layers: $faults include(s) against the layering" >&2
    exit 1
fi
echo "check-layers: every include of src/ follows the layers ${layers[*]}"
