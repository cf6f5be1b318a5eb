#!/usr/bin/env bash
# Whole-process time of `icontool info` over a large batch of icon files
# with -j 1 and more jobs, all on the same set of CPUs, beside Pillow opening
# the same files in one Python process and beside as many processes of the
# C libpng program (peer_libpng) as the most jobs, each decoding its share
# of the files. Builds nothing: it uses a built tree.
#   run.sh [BUILD_DIR] [BASELINE_BUILD_DIR]   (default: build/ of this checkout)
# With a baseline, its icontool runs the row of the most jobs too. Each row's
# peak resident memory (the largest process's, from GNU time) is taken in
# the untimed first run and printed beside its ratio to Pillow's.
# Where valgrind is there, instructions (callgrind, user space, every
# thread and process) per icon of the C processes' row and of each row of
# the most jobs over FEW (default 1000) icons of the same classes, in the
# same shares, beside the times; VALGRIND=no leaves them out.
# COUNT (default 10000) icons, ROUNDS (default 5), CPUS (default: the first
# 8 CPUs, 0-7) for taskset, JOBS (default "1 2 4 8") the -j values, PYTHON
# (default /usr/bin/python3) the Python that has Pillow.
set -euo pipefail
export LC_ALL=C

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
baseline="${2:-${BASELINE:-}}"
[[ -n "$baseline" ]] && baseline="$(cd "$baseline" && pwd)"
count="${COUNT:-10000}"
few="${FEW:-1000}"
rounds="${ROUNDS:-5}"
cpus="${CPUS:-0-7}"
read -r -a jobs <<<"${JOBS:-1 2 4 8}"
python="${PYTHON:-/usr/bin/python3}"

icontool="$build/bin/icontool"
maker="$build/bench/corpus/make_bench_icons"
# shellcheck source=../whole_process.sh
source "$here/../whole_process.sh"
peer="$build/bench/peers/peer_libpng"
require_built "$icontool" "$maker" "$peer"
[[ -n "$baseline" ]] && require_built "$baseline/bin/icontool"
if [[ ! -x /usr/bin/time ]]; then
    echo "run.sh: /usr/bin/time (GNU time) is missing" >&2
    exit 1
fi
require_pillow "$python"
require_taskset

make_work_directory tool-jobs

# Only classes both read modes take, so that no icon fails in any row.
"$maker" --custom-readable "$work/icons" "$count"
export TESSEL_MODULE_DIR="$build/modules"
cpu_count="$(taskset -c "$cpus" nproc)"

most="${jobs[-1]}"
# The C program's processes: as many as the most jobs, each with its share.
printf '%s\0' "$work"/icons/*.info >"$work/files"
share=$(( (count + most - 1) / most ))

rows=(pillow libpng)
for j in "${jobs[@]}"; do rows+=("j$j"); done
[[ -n "$baseline" ]] && rows+=("base-j$most")
# The command of row $1, into cmd.
command_of() {
    case "$1" in
        pillow)  cmd=("$python" "$here/../tool_vs_pillow/pillow_open.py" "$work"/icons/*.info) ;;
        libpng)  cmd=(xargs -0 -a "$work/files" -P "$most" -n "$share" "$peer") ;;
        j*)      cmd=("$icontool" info --quiet -j "${1#j}" "$work/icons") ;;
        base-j*) cmd=(env TESSEL_MODULE_DIR="$baseline/modules" "$baseline/bin/icontool" info --quiet
                      -j "${1#base-j}" "$work/icons") ;;
    esac
}
run_row() {
    command_of "$1"
    taskset -c "$cpus" "${cmd[@]}"
}

# One untimed run of each warms the page cache, checks that every row reads
# every icon and takes the row's peak resident memory.
declare -A rss
for row in "${rows[@]}"; do
    command_of "$row"
    if ! /usr/bin/time -f %M -o "$work/rss" taskset -c "$cpus" "${cmd[@]}" >/dev/null 2>"$work/stderr"; then
        echo "run.sh: $row failed:" >&2
        head -n 5 "$work/stderr" >&2
        exit 1
    fi
    rss[$row]="$(tail -n 1 "$work/rss")"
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

# Instructions per icon of the rows of the most jobs and of the C
# processes, over few icons in a directory of their own.
declare -A instructions
counting=no
if [[ ${VALGRIND:-yes} != no ]] && command -v valgrind >/dev/null; then
    counting=yes
    "$maker" --custom-readable "$work/few" "$few"
    printf '%s\0' "$work"/few/*.info >"$work/few-files"
    few_share=$(( (few + most - 1) / most ))
    callgrind=(valgrind --tool=callgrind --callgrind-out-file=/dev/null)
    per_icon() { awk -v per="$few" '/Collected :/ { sum += $NF } END { printf "%.0f", sum / per }' "$1"; }
    for row in libpng "j$most" ${baseline:+"base-j$most"}; do
        case "$row" in
            libpng)  xargs -0 -a "$work/few-files" -P "$most" -n "$few_share" \
                         taskset -c "$cpus" "${callgrind[@]}" "$peer" >/dev/null 2>"$work/counted" ;;
            j*)      taskset -c "$cpus" "${callgrind[@]}" "$icontool" info --quiet -j "$most" "$work/few" \
                         >/dev/null 2>"$work/counted" ;;
            base-j*) TESSEL_MODULE_DIR="$baseline/modules" taskset -c "$cpus" "${callgrind[@]}" \
                         "$baseline/bin/icontool" info --quiet -j "$most" "$work/few" >/dev/null 2>"$work/counted" ;;
        esac
        instructions[$row]="$(per_icon "$work/counted")"
    done
fi

pillow_us="$(median_of "${times[pillow]}")"
one_us="$(median_of "${times[j${jobs[0]}]}")"
echo "$count icon files, median of $rounds rounds, on $cpu_count CPUs ($cpus) of $(nproc)"
printf '| %-32s | %10s | %12s | %9s | %9s | %10s | %9s | %11s | %9s |\n' "Row" "Median ms" "x -j ${jobs[0]} speed" \
    "x Pillow" "time / C" "Peak RSS KB" "x Pillow" "instr./icon" "instr. / C"
printf '|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n' "----------------------------------" "-----------:" "-------------:" \
    "----------:" "----------:" "-----------:" "----------:" "------------:" "----------:"
for row in "${rows[@]}"; do
    case "$row" in
        pillow)  label="Pillow open + convert RGBA" ;;
        libpng)  label="C libpng, $most processes" ;;
        j*)      label="icontool info -j ${row#j}" ;;
        base-j*) label="baseline icontool info -j ${row#base-j}" ;;
    esac
    us="$(median_of "${times[$row]}")"
    awk -v label="$label" -v us="$us" -v one="$one_us" -v base="$pillow_us" -v peer="$(median_ratio "$row" libpng)" \
        -v rss="${rss[$row]}" -v prss="${rss[pillow]}" -v ins="${instructions[$row]:-}" \
        -v cins="${instructions[libpng]:-}" \
        'BEGIN { printf "| %-32s | %10.1f | %12.2fx | %8.2fx | %8.2fx | %11d | %8.2fx | %12s | %10s |\n",
                 label, us / 1000, one / us, base / us, peer, rss, rss / prss, ins == "" ? "-" : ins,
                 ins == "" || cins == "" ? "-" : sprintf("%.3fx", ins / cins) }'
done
echo "(instructions: callgrind, user space, every thread and process, per icon over $few icons of the"
echo " same classes in the same shares; counting=$counting)"
