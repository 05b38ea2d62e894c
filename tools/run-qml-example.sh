#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds docmodel with the QML example (Qt 6, Qt Quick) and starts it, installing the Debian
# packages the build and its QML modules need when they are missing.
#
#   tools/run-qml-example.sh [--build-dir DIR]
#   tools/run-qml-example.sh [--build-dir DIR] --screenshot FILE
#
#   --build-dir DIR     where to build (default build/qml-qt6)
#   --screenshot FILE   instead of starting the example for a desktop, run it offscreen with
#                       Qt Quick's software renderer, make a few edits and save the window to FILE
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
screenshot=
build_dir=

while [ $# -gt 0 ]; do
    case "$1" in
    --screenshot) screenshot=$(realpath -m "$2"); shift 2 ;;
    --build-dir) build_dir=$2; shift 2 ;;
    -h | --help) sed -n '2,10p' "$0"; exit 0 ;;
    *) echo "run-qml-example.sh: unknown option $1" >&2; exit 2 ;;
    esac
done

build_packages=$(bash "$root/tools/build-packages.sh" 6)
read -ra packages <<< "$build_packages"
packages+=(qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
    qml6-module-qtquick-templates qml6-module-qtquick-window)
bash "$root/tools/ensure-packages.sh" "${packages[@]}"

build_dir=${build_dir:-$root/build/qml-qt6}
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DDOCMODEL_QT_MAJOR_VERSION=6 -DDOCMODEL_TESTS=OFF
cmake --build "$build_dir" --target docmodel_qml -j "$(nproc)"

if [ -n "$screenshot" ]; then
    mkdir -p "$(dirname "$screenshot")"
    QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
        "$build_dir/examples/qml/docmodel_qml" --screenshot "$screenshot"
    echo "run-qml-example.sh: wrote $screenshot"
    exit 0
fi
exec "$build_dir/examples/qml/docmodel_qml"
