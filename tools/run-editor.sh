#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds docmodel with the editor example and starts it, installing the Debian packages the build
# needs when they are missing.
#
#   tools/run-editor.sh [--qt 5|6] [DRAWING]
#   tools/run-editor.sh [--qt 5|6] --screenshot FILE
#
#   --qt 5|6            Qt major version (default 6)
#   --build-dir DIR     where to build (default build/editor-qt5 or build/editor-qt6)
#   --screenshot FILE   instead of starting the editor, run its test offscreen and save the
#                       window the test drives to FILE (the README's docs/editor.png)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
qt=6
screenshot=
build_dir=

while [ $# -gt 0 ]; do
    case "$1" in
    --qt) qt=$2; shift 2 ;;
    --screenshot) screenshot=$(realpath -m "$2"); shift 2 ;;
    --build-dir) build_dir=$2; shift 2 ;;
    -h | --help) sed -n '2,11p' "$0"; exit 0 ;;
    -*) echo "run-editor.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
    esac
done

# The fonts are for offscreen runs, which have no desktop to bring any.
build_packages=$(bash "$root/tools/build-packages.sh" "$qt")
read -ra packages <<< "$build_packages"
bash "$root/tools/ensure-packages.sh" "${packages[@]}"

build_dir=${build_dir:-$root/build/editor-qt$qt}
if [ -n "$screenshot" ]; then
    cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DDOCMODEL_QT_MAJOR_VERSION="$qt" -DDOCMODEL_TESTS=ON
    cmake --build "$build_dir" --target tst_editor -j "$(nproc)"
    QT_QPA_PLATFORM=offscreen DOCMODEL_EDITOR_SCREENSHOT=$screenshot \
        "$build_dir/examples/editor/tests/tst_editor" session
    echo "run-editor.sh: wrote $screenshot"
    exit 0
fi

cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DDOCMODEL_QT_MAJOR_VERSION="$qt" -DDOCMODEL_TESTS=OFF
cmake --build "$build_dir" --target docmodel_editor -j "$(nproc)"
exec "$build_dir/examples/editor/docmodel_editor" "$@"
