#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a C++ file of the repository differs from what clang-format makes of it, or when a
# source file lacks its SPDX licence line.
#
#   tools/check-format.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash tools/ensure-packages.sh clang-format git

mapfile -t cxx < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run -Werror "${cxx[@]}"

missing=()
while IFS= read -r file; do
    head -n 3 "$file" | grep -q 'SPDX-License-Identifier: MIT' || missing+=("$file")
done < <(git ls-files '*.cpp' '*.h' '*.h.in' '*.qml' '*.sh' '*.cmake' '*.cmake.in' '*.pc.in' \
    '*CMakeLists.txt' '.ci/run')
if [ ${#missing[@]} -gt 0 ]; then
    printf 'no SPDX line: %s\n' "${missing[@]}" >&2
    exit 1
fi
echo "format: ${#cxx[@]} C++ files clean, every source file with its SPDX line"

