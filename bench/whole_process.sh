# Sourced by the whole-process benchmarks: the built programs they run, and
# a scratch directory for their icons that goes with the script.

# Exits unless every program given is built.
require_built() {
    local program
    for program in "$@"; do
        if [[ ! -x "$program" ]]; then
            echo "run.sh: $program is missing; build the tree first" >&2
            exit 1
        fi
    done
}

# Exits unless the Python given can import Pillow.
require_pillow() {
    if ! "$1" -c 'import PIL' 2>/dev/null; then
        echo "run.sh: $1 cannot import PIL (python3-pil)" >&2
        exit 1
    fi
}

# Sets work to a new directory named after $1, in memory when possible so
# that the disk is not what is measured, removed when the script ends or is
# interrupted.
make_work_directory() {
    if [[ -d /dev/shm && -w /dev/shm ]]; then
        work="$(mktemp -d "/dev/shm/$1.XXXXXX")"
    else
        work="$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")"
    fi
    trap 'rm -rf "$work"' EXIT
    trap 'exit 130' INT TERM
}

# Pins this shell, and so every process it starts from now on, to one CPU
# (CPU, by default the last one this shell may use) when taskset is there;
# sets pinned to what was done, for the report.
pin_to_one_cpu() {
    pinned=no
    if command -v taskset >/dev/null; then
        local cpu="${CPU:-$(taskset -pc $$ | sed 's/.*: //; s/.*[,-]//')}"
        taskset -pc "$cpu" $$ >/dev/null
        pinned="CPU $cpu"
    fi
}

# Times ROUNDS rounds of the rows named in the array rows, each round
# starting one row later so that a slow spell of the machine does not fall
# on one row only; run_row ROW runs one row. Fills times[ROW] with the
# microseconds of each round, in round order.
declare -A times
time_rounds() {
    local round k row start end
    for ((round = 0; round < rounds; ++round)); do
        for ((k = 0; k < ${#rows[@]}; ++k)); do
            row="${rows[(round + k) % ${#rows[@]}]}"
            start="$EPOCHREALTIME"
            run_row "$row" >/dev/null 2>/dev/null || true
            end="$EPOCHREALTIME"
            times[$row]+="$(( ${end/./} - ${start/./} )) "
        done
    done
}

# The median of the numbers given as one string.
median_of() {
    tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{ v[NR] = $1 } END {
        if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The median over the rounds of the ratio of row $1 to row $2 in that round.
median_ratio() {
    median_of "$(paste -d ' ' <(tr ' ' '\n' <<<"${times[$1]}" | grep .) \
        <(tr ' ' '\n' <<<"${times[$2]}" | grep .) | awk '{ printf "%.6f ", $1 / $2 }')"
}
