#!/usr/bin/env bash
# Whole-process time of `icontool info` over a large batch of icon files
# with -j 1 and more jobs, all on the same set of CPUs, beside Pillow opening
# the same files in one Python process. Builds nothing: it uses a built tree.
#   run.sh [BUILD_DIR]            (default: build/ of this checkout)
# COUNT (default 10000) icons, ROUNDS (default 5), CPUS (default: the first
# 8 CPUs, 0-7) for taskset, JOBS (default "1 2 4 8") the -j values, PYTHON
# (default /usr/bin/python3) the Python that has Pillow.
set -euo pipefail
export LC_ALL=C

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
count="${COUNT:-10000}"
rounds="${ROUNDS:-5}"
cpus="${CPUS:-0-7}"
read -r -a jobs <<<"${JOBS:-1 2 4 8}"
python="${PYTHON:-/usr/bin/python3}"

icontool="$build/bin/icontool"
maker="$build/bench/corpus/make_bench_icons"
# shellcheck source=../whole_process.sh
source "$here/../whole_process.sh"
require_built "$icontool" "$maker"
require_pillow "$python"
if ! command -v taskset >/dev/null; then
    echo "run.sh: taskset (util-linux) is missing" >&2
    exit 1
fi

make_work_directory tool-jobs

# Only classes both read modes take, so that no icon fails in any row.
"$maker" --custom-readable "$work/icons" "$count"
export TESSEL_MODULE_DIR="$build/modules"
cpu_count="$(taskset -c "$cpus" nproc)"

rows=(pillow)
for j in "${jobs[@]}"; do rows+=("j$j"); done
run_row() {
    case "$1" in
        pillow) taskset -c "$cpus" "$python" "$here/../tool_vs_pillow/pillow_open.py" "$work"/icons/*.info ;;
        j*)     taskset -c "$cpus" "$icontool" info --quiet -j "${1#j}" "$work/icons" ;;
    esac
}

# One untimed run of each warms the page cache and checks that every row
# reads every icon.
for row in "${rows[@]}"; do
    if ! run_row "$row" >/dev/null 2>"$work/stderr"; then
        echo "run.sh: $row failed:" >&2
        head -n 5 "$work/stderr" >&2
        exit 1
    fi
done

# Rounds interleave the rows, each round starting one row later, so that a
# slow spell of the machine does not fall on one row only.
declare -A times
for ((round = 0; round < rounds; ++round)); do
    for ((k = 0; k < ${#rows[@]}; ++k)); do
        row="${rows[(round + k) % ${#rows[@]}]}"
        start="$EPOCHREALTIME"
        run_row "$row" >/dev/null 2>/dev/null
        end="$EPOCHREALTIME"
        times[$row]+="$(( ${end/./} - ${start/./} )) "
    done
done

pillow_us="$(median_of "${times[pillow]}")"
one_us="$(median_of "${times[j${jobs[0]}]}")"
echo "$count icon files, median of $rounds rounds, on $cpu_count CPUs ($cpus) of $(nproc)"
printf '| %-26s | %10s | %12s | %9s |\n' "Row" "Median ms" "x -j ${jobs[0]} speed" "x Pillow"
printf '|%s|%s|%s|%s|\n' "----------------------------" "-----------:" "-------------:" "----------:"
for row in "${rows[@]}"; do
    case "$row" in
        pillow) label="Pillow open + convert RGBA" ;;
        j*)     label="icontool info -j ${row#j}" ;;
    esac
    us="$(median_of "${times[$row]}")"
    awk -v label="$label" -v us="$us" -v one="$one_us" -v base="$pillow_us" \
        'BEGIN { printf "| %-26s | %10.1f | %12.2fx | %8.2fx |\n", label, us / 1000, one / us, base / us }'
done
