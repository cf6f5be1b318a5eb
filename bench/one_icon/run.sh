#!/usr/bin/env bash
# The fixed cost of a one-icon command: one `icontool info` of one 16x16
# icon (made from a Tango PNG) as a whole process, against the bench's C
# program that reads and decodes one file with libpng. Builds nothing.
#   run.sh BUILD_DIR [BASELINE_BUILD_DIR]    (or BASELINE=... in the environment)
# Prints per row the median time of a process, its ratio to the C program
# (median of the per-round ratios), the same ratio of the time above that of
# an empty process (/bin/true, the row the cost of starting any process
# sets), and, when valgrind is there, the
# instructions of one process (callgrind), the share of them in the dynamic
# loader, and the symbol relocations the loader reports (LD_DEBUG=statistics:
# at start-up, and in the end with the module and lazy bindings).
# ROUNDS (default 21), RUNS (processes per row and round, default 20), CPU
# (the CPU every row is pinned to) and VALGRIND=no (no instruction counts)
# change the run.
set -euo pipefail
export LC_ALL=C

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
baseline="${2:-${BASELINE:-}}"
[[ -n "$baseline" ]] && baseline="$(cd "$baseline" && pwd)"
rounds="${ROUNDS:-21}"
runs="${RUNS:-20}"
picture=/usr/share/icons/Tango/16x16/places/folder.png

# shellcheck source=../whole_process.sh
source "$here/../whole_process.sh"
require_built "$build/bin/icontool" "$build/bench/peers/peer_libpng"
[[ -n "$baseline" ]] && require_built "$baseline/bin/icontool"
if [[ ! -f "$picture" ]]; then
    echo "run.sh: $picture is missing (tango-icon-theme)" >&2
    exit 1
fi

make_work_directory one-icon
"$build/bin/icontool" create "$work/Folder" --image "$picture" --type drawer
icon="$work/Folder.info"

pin_to_one_cpu
rows=(true libpng standard)
[[ -n "$baseline" ]] && rows+=(base-standard)
# The module directory of one row (- for none), then its command.
command_of() {
    case "$1" in
        true)          echo - /bin/true ;;
        libpng)        echo - "$build/bench/peers/peer_libpng" "$icon" ;;
        standard)      echo "$build/modules" "$build/bin/icontool" info --read-mode standard "$icon" ;;
        base-standard) echo "$baseline/modules" "$baseline/bin/icontool" info --read-mode standard "$icon" ;;
    esac
}
# Runs the command of row $1 with its module, behind the words in $2...
run_command_of() {
    local command
    read -r -a command <<<"$(command_of "$1")"
    shift
    TESSEL_MODULE_DIR="${command[0]}" "$@" "${command[@]:1}"
}
run_row() {
    local i
    for ((i = 0; i < runs; ++i)); do run_command_of "$1" >/dev/null; done
}
label_of() {
    case "$1" in
        true)          echo "empty process" ;;
        libpng)        echo "C program, libpng" ;;
        standard)      echo "icontool info" ;;
        base-standard) echo "baseline icontool info" ;;
    esac
}

for row in "${rows[@]}"; do run_row "$row"; done  # warm the caches; fails loudly
time_rounds

declare -A instructions loader relocations
for row in "${rows[@]}"; do
    stats="$(run_command_of "$row" env LD_DEBUG=statistics 2>&1 >/dev/null | awk '
        /final number of relocations:/ { final += $NF; next }
        /number of relocations:/ { start += $NF }
        END { printf "%d / %d", start, final }')"
    relocations[$row]="$stats"
    instructions[$row]="-"
    loader[$row]="-"
    if [[ ${VALGRIND:-yes} != no ]] && command -v valgrind >/dev/null; then
        run_command_of "$row" valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.$row" \
            >/dev/null 2>"$work/valgrind.log"
        read -r total in_loader < <(awk -v object=ld-linux -f "$here/callgrind_share.awk" "$work/callgrind.$row")
        instructions[$row]="$total"
        loader[$row]="$(awk -v a="$in_loader" -v b="$total" 'BEGIN { printf "%.0f %%", 100 * a / b }')"
    fi
done

echo "one 16x16 icon, median of $rounds rounds of $runs processes per row, pinned: $pinned"
# The time of each round above the empty process's in that round.
for row in "${rows[@]}"; do
    times[$row-above]="$(paste -d ' ' <(tr ' ' '\n' <<<"${times[$row]}" | grep .) \
        <(tr ' ' '\n' <<<"${times[true]}" | grep .) | awk '{ printf "%d ", $1 - $2 }')"
done
printf '%-24s %11s %11s %12s %13s %9s %16s\n' "row" "us/process" "x C libpng" "above empty" "instructions" \
    "in ld.so" "relocations"
for row in "${rows[@]}"; do
    above="-"
    [[ $row != true ]] && above="$(median_ratio "$row-above" libpng-above)"
    awk -v label="$(label_of "$row")" -v us="$(median_of "${times[$row]}")" -v runs="$runs" \
        -v ratio="$(median_ratio "$row" libpng)" -v above="$above" -v ir="${instructions[$row]}" \
        -v ld="${loader[$row]}" -v rel="${relocations[$row]}" \
        'BEGIN { printf "%-24s %11.0f %10.2fx %12s %13s %9s %16s\n", label, us / runs, ratio,
                 above == "-" ? "-" : sprintf("%.2fx", above), ir, ld, rel }'
done
echo "(relocations: symbol relocations at start-up / in the end, as LD_DEBUG=statistics counts them)"
