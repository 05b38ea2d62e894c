#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds docmodel with its example program and runs the example, installing the Debian packages
# the build needs when they are missing.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_packages=$(bash "$root/tools/build-packages.sh" 6)
read -ra packages <<< "$build_packages"
bash "$root/tools/ensure-packages.sh" "${packages[@]}"

build_dir=$root/build/example
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDOCMODEL_TESTS=OFF
cmake --build "$build_dir" --target docmodel_example -j "$(nproc)"
exec "$build_dir/examples/docmodel_example"
