#!/usr/bin/env bash
# Whole-process time of `icontool info` over a batch of icon files, in both
# read modes, beside Pillow opening the same files and converting them to
# RGBA in one Python process. Builds nothing: it uses a built tree.
#   run.sh [BUILD_DIR]            (default: build/ of this checkout)
# ROUNDS (default 7) and COUNT (default 1000) change the rounds and files;
# PYTHON (default /usr/bin/python3) is the Python that has Pillow.
# ICONS=readable makes only icons of the classes the custom read mode takes
# (8-bit, not interlaced), so that all three rows read the same files.
set -euo pipefail
export LC_ALL=C

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
rounds="${ROUNDS:-7}"
count="${COUNT:-1000}"
python="${PYTHON:-/usr/bin/python3}"
icons="${ICONS:-all}"
case "$icons" in
    all) maker_options=() ;;
    readable) maker_options=(--custom-readable) ;;
    *) echo "run.sh: ICONS must be all or readable" >&2; exit 2 ;;
esac

icontool="$build/bin/icontool"
maker="$build/bench/corpus/make_bench_icons"
# shellcheck source=../whole_process.sh
source "$here/../whole_process.sh"
require_built "$icontool" "$maker"
require_pillow "$python"

make_work_directory tool-vs-pillow

"$maker" ${maker_options[@]+"${maker_options[@]}"} "$work/icons" "$count"
files=("$work"/icons/*.info)
# The module next to this tool, whatever the caller's environment names.
export TESSEL_MODULE_DIR="$build/modules"

rows=(pillow standard custom)
run_row() {
    case "$1" in
        pillow)   "$python" "$here/pillow_open.py" "${files[@]}" ;;
        standard) "$icontool" info -j 1 --read-mode standard "${files[@]}" ;;
        custom)   "$icontool" info -j 1 --read-mode custom "${files[@]}" ;;
    esac
}

# One untimed run of each warms the page cache (files, programs, libraries)
# and counts the icons a row could not read: icontool goes on past a failed
# icon, names it on standard error and ends with status 2.
cat "${files[@]}" >/dev/null
declare -A failed
for row in "${rows[@]}"; do
    status=0
    run_row "$row" >/dev/null 2>"$work/stderr" || status=$?
    if [[ $status -ne 0 && ( $row == pillow || $status -ne 2 ) ]]; then
        echo "run.sh: $row ended with status $status:" >&2
        head -n 5 "$work/stderr" >&2
        exit 1
    fi
    failed[$row]="$(grep -c ': error ' "$work/stderr" || true)"
done

time_rounds

pillow_us="$(median_of "${times[pillow]}")"
echo "${#files[@]} icon files ($icons classes), median of $rounds rounds, $(nproc) CPUs"
printf '%-30s %10s %10s %14s\n' "row" "median ms" "x Pillow" "icons failed"
for row in "${rows[@]}"; do
    case "$row" in
        pillow)   label="Pillow open + convert RGBA" ;;
        standard) label="icontool info, standard" ;;
        custom)   label="icontool info, custom" ;;
    esac
    us="$(median_of "${times[$row]}")"
    awk -v label="$label" -v us="$us" -v base="$pillow_us" -v failed="${failed[$row]}" -v n="${#files[@]}" \
        'BEGIN { printf "%-30s %10.1f %10.2f %14s\n", label, us / 1000, us / base, failed " of " n }'
done
