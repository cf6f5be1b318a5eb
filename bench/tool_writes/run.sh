#!/usr/bin/env bash
# Whole-process time of the commands that write many files, `export -d` and
# `create --from`, with -j 1 and with more jobs, on the same set of CPUs, and
# of a small export into a directory that already holds many files beside
# the same export into an empty one. Builds nothing.
#   run.sh BUILD_DIR [BASELINE_BUILD_DIR]    (or BASELINE=... in the environment)
# Rows, each writing into a new empty directory every round (made and
# removed outside the timing):
#   export-j1, export-jN:  `icontool export -d` of COUNT icons;
#   create-j1, create-jN:  `icontool create --from` of COUNT pictures;
#   export-few, export-few-full: `icontool export -j 1 -d` of FEW icons into
#            an empty directory, and into one holding COUNT files already.
# A ratio is the median over the rounds of the ratio of two rows in that
# round (-j 1 over -j N: the speed-up; full over empty). Where valgrind is
# there, instructions (callgrind, user space, every thread) per icon of one
# -j 1 run over FEW icons of each command beside the times. With a
# baseline its icontool runs every row too, in the same rounds. COUNT
# (2000), FEW (200), JOBS (8), ROUNDS (5), CPUS (0-7, for taskset), OUT
# (where the outputs go: shm, the default, for memory; disk for
# ${TMPDIR:-/tmp}, where the syncs reach a disk) and VALGRIND=no change the
# run.
set -euo pipefail
export LC_ALL=C

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
baseline="${2:-${BASELINE:-}}"
[[ -n "$baseline" ]] && baseline="$(cd "$baseline" && pwd)"
count="${COUNT:-2000}"
few="${FEW:-200}"
jobs="${JOBS:-8}"
rounds="${ROUNDS:-5}"
cpus="${CPUS:-0-7}"

# shellcheck source=../whole_process.sh
source "$here/../whole_process.sh"
maker="$build/bench/corpus/make_bench_icons"
require_built "$build/bin/icontool" "$maker"
[[ -n "$baseline" ]] && require_built "$baseline/bin/icontool"
require_taskset

make_work_directory tool-writes
if [[ ${OUT:-shm} == disk ]]; then
    out="$(mktemp -d "${TMPDIR:-/tmp}/tool-writes-out.XXXXXX")"
    trap 'rm -rf "$work" "$out"' EXIT
else
    out="$work/out"
    mkdir "$out"
fi

# The icons, their pictures (exported once, for create --from), the FEW
# icons of the small export, and a directory holding COUNT files for it.
"$maker" --custom-readable "$work/icons" "$count" >/dev/null
export TESSEL_MODULE_DIR="$build/modules"
mkdir "$work/png" "$work/few" "$out/full"
"$build/bin/icontool" export -q -d "$work/png" "$work/icons" >/dev/null
mapfile -t icons < <(find "$work/icons" -name '*.info' | sort)
cp "${icons[@]:0:$few}" "$work/few/"
for ((i = 0; i < count; ++i)); do : >"$out/full/other-$i.png"; done

builds=(this)
[[ -n "$baseline" ]] && builds+=(base)
rows=()
for b in "${builds[@]}"; do
    rows+=("$b:export-j1" "$b:export-j$jobs" "$b:create-j1" "$b:create-j$jobs" "$b:export-few" "$b:export-few-full")
done
tool_of() { if [[ ${1%%:*} == base ]]; then echo "$baseline"; else echo "$build"; fi; }

# Runs row $1 into directory $2 (export-few-full: into $out/full, whose
# files of this run are removed afterwards), the words in $3... in front.
run_row() {
    local row="$1" into="$2" b
    shift 2
    b="$(tool_of "$row")"
    export TESSEL_MODULE_DIR="$b/modules"
    case "${row#*:}" in
        export-few-full) "$@" "$b/bin/icontool" export -q -j 1 -d "$out/full" "$work/few" ;;
        export-few) "$@" "$b/bin/icontool" export -q -j 1 -d "$into" "$work/few" ;;
        export-j*) "$@" "$b/bin/icontool" export -q -j "${row##*-j}" -d "$into" "$work/icons" ;;
        create-j*) "$@" "$b/bin/icontool" create -q -j "${row##*-j}" --from "$work"/png/*.png -d "$into" ;;
    esac
}
clear_outputs() {
    rm -rf "$out/row"
    find "$out/full" -name 'other-*' -prune -o -type f -print0 | xargs -0 rm -f
}

# This shell and all it starts run on the CPUs given.
taskset -pc "$cpus" $$ >/dev/null
for row in "${rows[@]}"; do  # warm the caches, and see that every row works
    clear_outputs
    mkdir "$out/row"
    if ! run_row "$row" "$out/row" >/dev/null 2>"$work/stderr"; then
        echo "run.sh: $row failed:" >&2
        head -n 5 "$work/stderr" >&2
        exit 1
    fi
done

declare -A times
for ((round = 0; round < rounds; ++round)); do
    for ((k = 0; k < ${#rows[@]}; ++k)); do
        row="${rows[(round + k) % ${#rows[@]}]}"
        clear_outputs
        mkdir "$out/row"
        sync
        start="$EPOCHREALTIME"
        run_row "$row" "$out/row" >/dev/null 2>&1 || true
        end="$EPOCHREALTIME"
        times[$row]+="$(( ${end/./} - ${start/./} )) "
    done
done
clear_outputs

declare -A instructions
counting=no
if [[ ${VALGRIND:-yes} != no ]] && command -v valgrind >/dev/null; then
    counting=yes
    for b in "${builds[@]}"; do
        for command in export create; do
            rm -rf "$out/row" && mkdir "$out/row"
            if [[ $command == export ]]; then
                set -- export -q -j 1 -d "$out/row" "$work/few"
            else
                mapfile -t pngs < <(find "$work/png" -name '*.png' | sort | head -n "$few")
                set -- create -q -j 1 --from "${pngs[@]}" -d "$out/row"
            fi
            t="$(tool_of "$b:")"
            instructions[$b:$command]="$(TESSEL_MODULE_DIR="$t/modules" valgrind --tool=callgrind \
                --callgrind-out-file=/dev/null "$t/bin/icontool" "$@" 2>&1 >/dev/null |
                awk -v per="$few" '/Collected :/ { sum += $NF } END { printf "%.0f", sum / per }')"
        done
    done
    rm -rf "$out/row"
fi

echo "$count icons (FEW $few), median of $rounds rounds, on CPUs $cpus, outputs: ${OUT:-shm} ($out)"
printf '| %-8s | %-50s | %10s | %8s | %16s |\n' "build" "row" "median ms" "ratio" "instructions/icon"
printf '|%s|%s|%s|%s|%s|\n' "----------" "----------------------------------------------------" \
    "-----------:" "---------:" "------------------:"
for b in "${builds[@]}"; do
    name="$([[ $b == base ]] && echo baseline || echo this)"
    for command in export create; do
        line() {  # row label ratio instructions
            printf '| %-8s | %-50s | %10.1f | %8s | %16s |\n' "$name" "$2" \
                "$(median_of "${times[$b:$1]}" | awk '{ print $1 / 1000 }')" "$3" "$4"
        }
        what="$([[ $command == export ]] && echo "export -d, $count icons" || echo "create --from, $count pictures")"
        line "$command-j1" "$what, -j 1" "-" "${instructions[$b:$command]:--}"
        line "$command-j$jobs" "$what, -j $jobs (speed-up over -j 1)" \
            "$(median_ratio "$b:$command-j1" "$b:$command-j$jobs" | awk '{ printf "%.2fx", $1 }')" "-"
    done
    printf '| %-8s | %-50s | %10.1f | %8s | %16s |\n' "$name" "export -j 1, $few icons into an empty directory" \
        "$(median_of "${times[$b:export-few]}" | awk '{ print $1 / 1000 }')" "-" "-"
    printf '| %-8s | %-50s | %10.1f | %8s | %16s |\n' "$name" "the same into one holding $count files (x empty)" \
        "$(median_of "${times[$b:export-few-full]}" | awk '{ print $1 / 1000 }')" \
        "$(median_ratio "$b:export-few-full" "$b:export-few" | awk '{ printf "%.2fx", $1 }')" "-"
done
echo "(ratio: the median over the rounds of the two rows' ratio in that round; instructions: callgrind,"
echo " every thread, of one -j 1 run over $few icons or pictures, per icon; counting=$counting)"
