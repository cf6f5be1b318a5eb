#!/usr/bin/env bash
# The gallery of a large batch: the time `icontool gallery` takes beside
# `icontool info --json` of the same icons, the page's size against the icon
# files' own bytes, and how soon the headless browser shows it. Builds
# nothing: it uses a built tree (another checkout's too, to compare).
#   run.sh [BUILD_DIR]            (default: build/ of this checkout)
# COUNT (default 10000) icons from make_bench_icons; ROUNDS (default 3);
# JOBS (default: one thread per CPU) threads for both commands.
set -euo pipefail
export LC_ALL=C

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
count="${COUNT:-10000}"
rounds="${ROUNDS:-3}"
jobs=()
[[ -n "${JOBS:-}" ]] && jobs=(-j "$JOBS")
icontool="$build/bin/icontool"
maker="$build/bench/corpus/make_bench_icons"
# shellcheck source=../whole_process.sh
source "$here/../whole_process.sh"
require_built "$icontool" "$maker"
"$here/../../tests/browser/install.sh"

make_work_directory gallery-bench

"$maker" "$work/icons" "$count"
export TESSEL_MODULE_DIR="$build/modules"
"$icontool" info --json -q "$work/icons" >/dev/null  # warm the page cache

time_ms() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    echo $(( (end - start) / 1000000 ))
}
info=() gallery=() ratios=()
for ((round = 0; round < rounds; ++round)); do
    info+=("$(time_ms "$icontool" info --json -q "${jobs[@]}" "$work/icons")")
    gallery+=("$(time_ms "$icontool" gallery -q "${jobs[@]}" "$work/icons" -o "$work/gallery.html")")
    ratios+=("$(awk -v g="${gallery[-1]}" -v i="${info[-1]}" 'BEGIN { printf "%.6f", g / (i > 0 ? i : 1) }')")
done
echo "icons: $count, threads: ${JOBS:-$(nproc)}"
echo "icontool info --json: $(median_of "${info[*]}") ms (median of $rounds)"
echo "icontool gallery:     $(median_of "${gallery[*]}") ms (median of $rounds)"
echo "gallery / info:       $(median_of "${ratios[*]}" | awk '{ printf "%.2fx", $1 }') (median of the rounds' ratios)"
page=$(stat -c %s "$work/gallery.html")
icons=$(find "$work/icons" -type f -name '*.info' -printf '%s\n' | awk '{ s += $1 } END { print s }')
echo "page: $(( page / 1024 / 1024 )) MiB; icon files: $(( icons / 1024 / 1024 )) MiB;" \
     "page to images: $(awk -v p="$page" -v i="$icons" 'BEGIN { printf "%.2f", p / i }')"
node "$here/open_page.mjs" "$work/gallery.html" "$rounds"
