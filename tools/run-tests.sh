#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds docmodel and runs the whole test suite, installing the Debian packages the build needs
# when they are missing.
#
#   tools/run-tests.sh [--qt 5|6] [--werror] [--sanitize] [--docs] [--bench] [--fuzz SECONDS]
#                      [--build-dir DIR]
#
#   --qt 5|6        Qt major version (default 6)
#   --werror        treat compiler warnings as errors
#   --sanitize      AddressSanitizer + UndefinedBehaviorSanitizer (leak checking on)
#   --docs          also build the API reference (Doxygen; with --werror, warnings fail)
#   --bench         also build the benchmarks (Google Benchmark; built, not run)
#   --fuzz SECONDS  instead of the suite, build the fuzz targets with clang and the sanitizers
#                   and run each for SECONDS
#
# DOCMODEL_JOBS sets the parallel build and test jobs (default: the number of cores).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
qt=6
werror=OFF
sanitize=OFF
fuzz=0
docs=OFF
bench=OFF
build_dir=

while [ $# -gt 0 ]; do
    case "$1" in
    --qt) qt=$2; shift 2 ;;
    --werror) werror=ON; shift ;;
    --sanitize) sanitize=ON; shift ;;
    --docs) docs=ON; shift ;;
    --bench) bench=ON; shift ;;
    --fuzz) fuzz=$2; shift 2 ;;
    --build-dir) build_dir=$2; shift 2 ;;
    -h | --help) sed -n '2,15p' "$0"; exit 0 ;;
    *) echo "run-tests.sh: unknown option $1" >&2; exit 2 ;;
    esac
done

# The editor's test draws offscreen, where text needs an installed font.
build_packages=$(bash "$root/tools/build-packages.sh" "$qt")
read -ra packages <<< "$build_packages"
if [ "$fuzz" != 0 ]; then
    packages+=(clang libclang-rt-14-dev)
fi
if [ "$docs" = ON ]; then
    packages+=(doxygen)
fi
if [ "$bench" = ON ]; then
    packages+=(libbenchmark-dev)
fi

bash "$root/tools/ensure-packages.sh" "${packages[@]}"

jobs=${DOCMODEL_JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen

if [ "$fuzz" != 0 ]; then
    build_dir=${build_dir:-$root/build/fuzz-qt$qt}
    cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_COMPILER=clang++ -DDOCMODEL_QT_MAJOR_VERSION="$qt" -DDOCMODEL_WERROR="$werror" \
        -DDOCMODEL_SANITIZE=ON -DDOCMODEL_FUZZ=ON -DDOCMODEL_TESTS=OFF -DDOCMODEL_EXAMPLES=OFF
    cmake --build "$build_dir" -j "$jobs"
    exec bash "$root/fuzz/run.sh" "$build_dir" "$fuzz"
fi

suffix=qt$qt
[ "$sanitize" = ON ] && suffix=$suffix-sanitize
build_dir=${build_dir:-$root/build/$suffix}

# Debug keeps every assertion on; -O1 keeps the deep-tree cases quick.
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
    -DDOCMODEL_QT_MAJOR_VERSION="$qt" -DDOCMODEL_WERROR="$werror" -DDOCMODEL_SANITIZE="$sanitize" \
    -DDOCMODEL_BENCHMARKS="$bench"
cmake --build "$build_dir" -j "$jobs"
if [ "$docs" = ON ]; then
    cmake --build "$build_dir" --target docs
fi

if [ "$sanitize" = ON ]; then
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
