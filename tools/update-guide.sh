#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Copies the code of docs/guide.md from the compiled examples, so that the guide shows what builds.
#
#   tools/update-guide.sh           rewrite the snippets of docs/guide.md
#   tools/update-guide.sh --check   fail when a snippet differs from its source
#
# A region of a source under examples/ lies between "// [guide:NAME]" and "// [guide:end]".
# The guide takes it between "<!-- guide:NAME FILE -->" and "<!-- guide:end -->", as a C++ block
# with the region's common indentation removed. A region the guide does not show, one it names but
# no source has, or one named twice fails both ways: a marker left behind rots.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

guide=docs/guide.md
check=no
case "${1:-}" in
--check) check=yes ;;
'') ;;
-h | --help) sed -n '2,10p' "$0"; exit 0 ;;
*) echo "update-guide.sh: unknown option $1" >&2; exit 2 ;;
esac

fail() {
    echo "update-guide.sh: $*" >&2
    exit 1
}

# Prints region name of file, dedented.
region() {
    local name=$1 file=$2 line trimmed inside=no found=no
    local -a lines=()
    [ -f "$file" ] || fail "$guide names $file, which does not exist"
    while IFS= read -r line || [ -n "$line" ]; do
        trimmed=${line#"${line%%[![:space:]]*}"}
        if [ "$inside" = yes ]; then
            case "$trimmed" in
            "// [guide:end]") inside=no; found=yes; break ;;
            "// [guide:"*) fail "$file: region $name holds another marker: $trimmed" ;;
            esac
            lines+=("$line")
        elif [ "$trimmed" = "// [guide:$name]" ]; then
            inside=yes
        fi
    done < "$file"
    [ "$inside" = no ] || fail "$file: region $name has no end marker"
    [ "$found" = yes ] || fail "$file has no region $name"

    local indent=-1 lead
    for line in "${lines[@]}"; do
        [ -n "${line//[[:space:]]/}" ] || continue
        lead=${line%%[![:space:]]*}
        if [ "$indent" -lt 0 ] || [ "${#lead}" -lt "$indent" ]; then
            indent=${#lead}
        fi
    done
    [ "$indent" -ge 0 ] || fail "$file: region $name is empty"
    for line in "${lines[@]}"; do
        printf '%s\n' "${line:indent}"
    done
}

[ -f "$guide" ] || fail "$guide does not exist"
out=$(mktemp)
trap 'rm -f "$out"' EXIT

declare -A shown=()
skipping=no
while IFS= read -r line || [ -n "$line" ]; do
    if [ "$skipping" = yes ]; then
        if [ "$line" = "<!-- guide:end -->" ]; then
            printf '%s\n' "$line" >> "$out"
            skipping=no
        fi
        continue
    fi
    printf '%s\n' "$line" >> "$out"
    if [[ $line =~ ^'<!-- guide:'([a-z0-9-]+)' '([^ ]+)' -->'$ ]]; then
        name=${BASH_REMATCH[1]}
        file=${BASH_REMATCH[2]}
        [ -z "${shown[$file:$name]:-}" ] || fail "$guide shows $file's region $name twice"
        shown[$file:$name]=1
        snippet=$(region "$name" "$file")
        printf '```cpp\n%s\n```\n' "$snippet" >> "$out"
        skipping=yes
    fi
done < "$guide"
[ "$skipping" = no ] || fail "$guide: a snippet has no <!-- guide:end -->"

# Every region of the examples appears in the guide, once in its source.
while IFS= read -r hit; do
    file=${hit%%:*}
    name=${hit##*"// [guide:"}
    name=${name%]}
    [ "$name" = end ] && continue
    [ -n "${shown[$file:$name]:-}" ] || fail "$file: region $name is not in $guide"
done < <(grep -rn --include='*.cpp' --include='*.h' -o '// \[guide:[a-z0-9-]*\]' examples \
    | sed 's/:[0-9]*:/:/')
while IFS= read -r duplicate; do
    fail "a region is marked twice: $duplicate"
done < <(grep -rn --include='*.cpp' --include='*.h' -o '// \[guide:[a-z0-9-]*\]' examples \
    | sed 's/:[0-9]*:/:/' | grep -v ':// \[guide:end\]$' | sort | uniq -d)

if [ "$check" = yes ]; then
    if ! diff -u "$guide" "$out"; then
        echo "update-guide.sh: $guide differs from the examples; run tools/update-guide.sh" >&2
        exit 1
    fi
    echo "guide: ${#shown[@]} snippets match the examples"
else
    cp "$out" "$guide"
    echo "guide: ${#shown[@]} snippets copied from the examples"
fi
