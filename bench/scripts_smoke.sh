#!/usr/bin/env bash
# Runs each benchmark script once with the smallest counts, the build given
# standing in as its own baseline, and checks that every row is there and
# that the peers and the tool read every icon: the scripts stay runnable
# without a timed test.
#   scripts_smoke.sh BUILD_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$1"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT

expect() {  # pattern: a line of the last script's output must match it
    if ! grep -q -E "$1" "$out"; then
        echo "scripts_smoke.sh: no line matches '$1' in:" >&2
        cat "$out" >&2
        exit 1
    fi
}

COUNT=12 ROUNDS=1 VALGRIND=no "$here/theme_icons/run.sh" "$build" "$build" >"$out"
expect '^12 icons \(16 px: '
for row in "C program, libpng" "C program, libspng" "floor: read, inflate, unfilter" "Pillow open" \
    "icontool info, standard" "baseline icontool info, custom"; do
    expect "^$row .* 0 of 12 "
done
expect '^icontool info, custom .*x over the floor by time'

ROUNDS=1 RUNS=1 VALGRIND=no "$here/one_icon/run.sh" "$build" "$build" >"$out"
expect '^C program, libpng .* 1\.00x'
expect '^baseline icontool info .*[0-9]+ / [0-9]+$'

ROUNDS=1 MIN_MS=0.1 ONLY=pal16-16x16,rgba16 COUNT_CLASSES= "$here/icon_bench_compare.sh" "$build" "$build" >"$out"
expect '^\| pal16-16x16 \| [0-9.]+ us \| [0-9.]+x \| [0-9.]+x \| [0-9.]+ us \| [0-9.]+x \| [0-9.]+x \|$'
expect '^\| rgba16 \|'
expect '^\| pal16-16x16 \| [0-9.]+ (us|ms) \| [0-9.]+x \| [0-9.]+x \| [0-9]+x \| [0-9.]+x \| [0-9.]+x \| [0-9]+x \|$'

COUNT=12 SAVES=3 RUNS=1 ROUNDS=1 VALGRIND=no "$here/tool_pairs/run.sh" "$build" "$build" >"$out"
for row in "icontool set" "baseline icontool move, Small icon" "icontool move, Large icon" \
    "icontool check -j 1, 12 icons" "baseline icontool gallery -j 1, 12 icons"; do
    expect "^$row.* [0-9.]+x "
done

COUNT=6 FEW=2 JOBS=2 ROUNDS=1 CPUS=0 VALGRIND=no "$here/tool_writes/run.sh" "$build" "$build" >"$out"
expect '^\| this +\| export -d, 6 icons, -j 2 \(speed-up over -j 1\) +\| +[0-9.]+ \| +[0-9.]+x \|'
expect '^\| baseline +\| create --from, 6 pictures, -j 2 \(speed-up over -j 1\) +\| +[0-9.]+ \| +[0-9.]+x \|'
expect '^\| this +\| the same into one holding 6 files \(x empty\) +\| +[0-9.]+ \| +[0-9.]+x \|'

COUNT=12 FEW=4 JOBS="1 2" ROUNDS=1 CPUS=0 "$here/tool_jobs/run.sh" "$build" "$build" >"$out"
expect '^\| C libpng, 2 processes +\| .* 1\.000x \|$'
expect '^\| icontool info -j 1 +\| .* - +\| +- \|$'
expect '^\| baseline icontool info -j 2 +\| .* [0-9]+ \| +[0-9.]+x \|$'
