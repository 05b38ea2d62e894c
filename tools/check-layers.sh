#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails on an include in src/ that goes against the layers of docs/architecture.md: an internal
# header is named with its folder ("undo/MoveUndo.h") and included only from its own layer or one
# above it. Public headers (<docmodel/...>) are the API every layer may use. The tests, fuzzers,
# benchmarks and examples name the folder of each internal header they include, too.
#
#   tools/check-layers.sh [ROOT]
set -euo pipefail
root=${1:-"$(dirname "${BASH_SOURCE[0]}")/.."}
src=$root/src

# Bottom first: each layer may include the internal headers of the layers before it.
layers=(persistence undo model document views)

rank() {
    local i
    for i in "${!layers[@]}"; do
        [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }
    done
    echo -1
}

# line:target of each quoted include of a file, and of each angle include that names a layer
# folder (<undo/MoveUndo.h> reaches the same header).
includes() {
    grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*("|<('"$(IFS='|'; echo "${layers[*]}")"')/)' "$1" |
        sed -E 's/^([0-9]+):[^"<]*["<]([^">]+)[">].*/\1:\2/' || true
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
    done < <(includes "$file")
done < <(find "$src" \( -name '*.cpp' -o -name '*.h' \) | sort)

# Outside src/, an include by bare name that is also the name of an internal header hides which
# room it reaches (and no longer builds: only src/ is on the path).
internal=$(find "$src" -name '*.h' -exec basename {} \; | sort -u)
for top in tests testsupport fuzz bench examples; do
    [ -d "$root/$top" ] || continue
    while IFS= read -r file; do
        while IFS=: read -r line target; do
            case "$target" in */*) continue ;; esac
            [ -f "$(dirname "$file")/$target" ] && continue
            if grep -qxF "$target" <<< "$internal"; then
                echo "${file#"$root"/}:$line: \"$target\" does not name its folder"
                faults=$((faults + 1))
            fi
        done < <(includes "$file")
    done < <(find "$root/$top" \( -name '*.cpp' -o -name '*.h' \) | sort)
done

if [ "$faults" -gt 0 ]; then
    echo "check-layers: $faults include(s) against the layering" >&2
    exit 1
fi
echo "check-layers: every include of src/ follows the layers ${layers[*]}"
