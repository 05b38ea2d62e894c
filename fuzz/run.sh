#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every fuzz target for a while on a copy of its seed corpus.
#
#   fuzz/run.sh <build-dir> <seconds-per-target>
#
# The build dir must have been configured with clang, -DDOCMODEL_FUZZ=ON and
# -DDOCMODEL_SANITIZE=ON and built (targets fuzz_open, fuzz_edits,
# fuzz_paste and fuzz_journal). Fails on any crash, leak,
# timeout, out-of-memory or failed assertion; the reproducers are kept in a directory named
# at the end, together with each target's log.
set -u

if [ $# -ne 2 ]; then
    echo "usage: $0 <build-dir> <seconds-per-target>" >&2
    exit 2
fi
build=$(cd "$1" && pwd) || exit 2
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/docmodel-fuzz.XXXXXX")

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen

status=0
# target, corpus, largest input the target takes
for entry in "fuzz_open open 8192" "fuzz_edits edits 4096" "fuzz_paste paste 4096" \
    "fuzz_journal journal 8192"; do
    set -- $entry
    target=$1 corpus=$2 max_len=$3
    binary="$build/fuzz/$target"
    if [ ! -x "$binary" ]; then
        echo "$target: not built in $build" >&2
        status=1
        continue
    fi
    mkdir -p "$work/$corpus" "$work/$target-artifacts"
    cp "$here/corpus/$corpus/"* "$work/$corpus/"
    echo "== $target for ${seconds}s"
    "$binary" "$work/$corpus" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
        -print_final_stats=1 -artifact_prefix="$work/$target-artifacts/" \
        > "$work/$target.log" 2>&1
    rc=$?
    grep -E '^(#[0-9]+[[:space:]]+(INITED|DONE)|stat::number_of_executed_units|stat::peak_rss_mb)' \
        "$work/$target.log" | tail -n 4
    if [ $rc -ne 0 ] || ls "$work/$target-artifacts/"* > /dev/null 2>&1; then
        echo "$target FAILED (exit $rc); log and reproducers in $work" >&2
        grep -E -m 20 'ERROR|SUMMARY|check failed|ASSERT|Assertion|timeout|leak' \
            "$work/$target.log" >&2
        ls -l "$work/$target-artifacts" >&2
        status=1
    else
        echo "$target passed"
    fi
done

if [ $status -eq 0 ]; then
    rm -rf "$work"
fi
exit $status
