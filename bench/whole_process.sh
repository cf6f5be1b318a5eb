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

# Exits unless taskset is there.
require_taskset() {
    if ! command -v taskset >/dev/null; then
        echo "run.sh: taskset (util-linux) is missing" >&2
        exit 1
    fi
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

# The installed icon themes the theme-based rows take their pictures from.
themes=/usr/share/icons

# Exits unless both icon themes are installed.
require_themes() {
    local theme
    for theme in Tango Adwaita; do
        if [[ ! -d "$themes/$theme" ]]; then
            echo "run.sh: $themes/$theme is missing (tango-icon-theme, adwaita-icon-theme)" >&2
            exit 1
        fi
    done
}

# Every N-th of the files given after the count wanted, in their order: an
# even spread.
spread() {
    local want="$1"; shift
    awk -v want="$want" -v n="$#" 'BEGIN {
        if (want > n) want = n
        for (i = 0; i < want; ++i) print ARGV[2 + int(i * n / want)] }' -- "$@"
}

# Copies $1 theme PNGs into directory $2: half from each theme (all of
# Tango's 16 to 32 pixels when it has fewer, the rest from Adwaita's 48 to
# 256), links left out so that no picture counts twice, each under a name
# that keeps theme, size and category apart.
copy_theme_pngs() {
    local count="$1" into="$2" png name want_small
    local -a small large
    mapfile -t small < <(find "$themes"/Tango/{16x16,22x22,24x24,32x32} -name '*.png' -type f | sort)
    mapfile -t large < <(find "$themes"/Adwaita/{48x48,64x64,96x96,256x256} -name '*.png' -type f | sort)
    want_small=$(( count / 2 < ${#small[@]} ? count / 2 : ${#small[@]} ))
    { spread "$want_small" "${small[@]}"; spread $(( count - want_small )) "${large[@]}"; } |
        while read -r png; do
            name="${png#"$themes"/}"
            cp "$png" "$into/${name//\//-}"
        done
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
