#!/usr/bin/env bash
# Whole-process time of `icontool info` over about 2,000 icons made from the
# PNGs of two installed icon themes (Tango at 16 to 32 pixels, Adwaita at 48
# to 256), beside small C programs of the bench that read each file and
# decode it with libpng or libspng, and beside Pillow. Builds nothing.
#   run.sh BUILD_DIR [BASELINE_BUILD_DIR]    (or BASELINE=... in the environment)
# With a baseline, its `icontool info` rows run in the same rounds.
# Where valgrind is there, each row but Pillow's runs once more under
# callgrind: its instructions (user space only; the kernel's work is not
# counted), which a busy machine does not disturb.
# ROUNDS (default 9), COUNT (default 2000), CPU (the CPU every row is pinned
# to), PYTHON (default /usr/bin/python3) and VALGRIND=no (no instruction
# counts) change the run.
set -euo pipefail
export LC_ALL=C

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
baseline="${2:-${BASELINE:-}}"
[[ -n "$baseline" ]] && baseline="$(cd "$baseline" && pwd)"
rounds="${ROUNDS:-9}"
count="${COUNT:-2000}"
python="${PYTHON:-/usr/bin/python3}"

# shellcheck source=../whole_process.sh
source "$here/../whole_process.sh"
require_built "$build/bin/icontool" "$build/bench/peers/peer_libpng" "$build/bench/peers/peer_spng" \
    "$build/bench/peers/peer_floor"
[[ -n "$baseline" ]] && require_built "$baseline/bin/icontool"
require_pillow "$python"
require_themes

make_work_directory theme-icons
mkdir "$work/png" "$work/icons"
copy_theme_pngs "$count" "$work/png"
status=0
"$build/bin/icontool" create --from "$work"/png/*.png -d "$work/icons" >/dev/null 2>"$work/stderr" || status=$?
if [[ $status -ne 0 ]]; then
    echo "run.sh: $(grep -c . "$work/stderr") of the theme PNGs made no icon, e.g.:" >&2
    head -n 3 "$work/stderr" >&2
fi
files=("$work"/icons/*.info)
sizes="$(for f in "${files[@]}"; do basename "$f"; done | sed -E 's/^[^-]+-([0-9]+)x.*/\1/' | sort -n | uniq -c |
    awk '{ printf "%s%s px: %s", (NR > 1 ? ", " : ""), $2, $1 }')"

pin_to_one_cpu
rows=(libpng spng floor pillow standard custom)
[[ -n "$baseline" ]] && rows+=(base-standard base-custom)
run_row() {
    case "$1" in
        libpng)        "$build/bench/peers/peer_libpng" "${files[@]}" ;;
        spng)          "$build/bench/peers/peer_spng" "${files[@]}" ;;
        floor)         "$build/bench/peers/peer_floor" "${files[@]}" ;;
        pillow)        "$python" "$here/../tool_vs_pillow/pillow_open.py" "${files[@]}" ;;
        standard)      TESSEL_MODULE_DIR="$build/modules" \
                           "$build/bin/icontool" info -j 1 --read-mode standard "${files[@]}" ;;
        custom)        TESSEL_MODULE_DIR="$build/modules" \
                           "$build/bin/icontool" info -j 1 --read-mode custom "${files[@]}" ;;
        base-standard) TESSEL_MODULE_DIR="$baseline/modules" \
                           "$baseline/bin/icontool" info -j 1 --read-mode standard "${files[@]}" ;;
        base-custom)   TESSEL_MODULE_DIR="$baseline/modules" \
                           "$baseline/bin/icontool" info -j 1 --read-mode custom "${files[@]}" ;;
    esac
}
label_of() {
    case "$1" in
        libpng)        echo "C program, libpng" ;;
        spng)          echo "C program, libspng" ;;
        floor)         echo "floor: read, inflate, unfilter" ;;
        pillow)        echo "Pillow open + convert RGBA" ;;
        standard)      echo "icontool info, standard" ;;
        custom)        echo "icontool info, custom" ;;
        base-standard) echo "baseline icontool info, standard" ;;
        base-custom)   echo "baseline icontool info, custom" ;;
    esac
}

# One untimed run of each warms the page cache and counts the files a row
# could not read (each named on standard error, status 2).
declare -A failed
for row in "${rows[@]}"; do
    status=0
    run_row "$row" >/dev/null 2>"$work/stderr" || status=$?
    if [[ $status -ne 0 && $status -ne 2 ]]; then
        echo "run.sh: $row ended with status $status:" >&2
        head -n 5 "$work/stderr" >&2
        exit 1
    fi
    failed[$row]="$(grep -c -E ': (error |cannot decode)' "$work/stderr" || true)"
done

time_rounds

declare -A instructions
counting=no
if [[ ${VALGRIND:-yes} != no ]] && command -v valgrind >/dev/null; then
    counting=yes
    # run_row with valgrind in front of the program: the environment and
    # arguments are those of the timed runs.
    valgrind_row() {
        local -a prefix=(valgrind --tool=callgrind --callgrind-out-file=/dev/null)
        case "$1" in
            libpng)        "${prefix[@]}" "$build/bench/peers/peer_libpng" "${files[@]}" ;;
            spng)          "${prefix[@]}" "$build/bench/peers/peer_spng" "${files[@]}" ;;
            floor)         "${prefix[@]}" "$build/bench/peers/peer_floor" "${files[@]}" ;;
            standard|custom)
                TESSEL_MODULE_DIR="$build/modules" "${prefix[@]}" \
                    "$build/bin/icontool" info -j 1 --read-mode "$1" "${files[@]}" ;;
            base-standard|base-custom)
                TESSEL_MODULE_DIR="$baseline/modules" "${prefix[@]}" \
                    "$baseline/bin/icontool" info -j 1 --read-mode "${1#base-}" "${files[@]}" ;;
        esac
    }
    for row in "${rows[@]}"; do
        [[ $row == pillow ]] && continue
        instructions[$row]="$(valgrind_row "$row" 2>&1 >/dev/null | awk '/Collected :/ { print $NF }')"
    done
fi

echo "${#files[@]} icons ($sizes), median of $rounds rounds, pinned: $pinned"
printf '%-34s %10s %11s %14s %14s %13s\n' "row" "median ms" "x C libpng" "icons failed" "instructions" \
    "x C libpng"
for row in "${rows[@]}"; do
    awk -v label="$(label_of "$row")" -v us="$(median_of "${times[$row]}")" \
        -v ratio="$(median_ratio "$row" libpng)" -v failed="${failed[$row]} of ${#files[@]}" \
        -v ir="${instructions[$row]:-}" -v peer="${instructions[libpng]:-}" \
        'BEGIN { printf "%-34s %10.1f %10.2fx %14s %14s %13s\n", label, us / 1000, ratio, failed,
                 ir == "" ? "-" : sprintf("%.1fM", ir / 1e6), ir == "" ? "-" : sprintf("%.2fx", ir / peer) }'
done
# The CUSTOM read mode against its floor: the same file reads, inflates and
# unfilters with nothing else.
for row in custom base-custom; do
    [[ -z "${times[$row]:-}" ]] && continue
    awk -v label="$(label_of "$row")" -v ratio="$(median_ratio "$row" floor)" \
        -v ir="${instructions[$row]:-}" -v peer="${instructions[floor]:-}" \
        'BEGIN { printf "%-34s %10.2fx over the floor by time, %s by instructions\n", label, ratio,
                 ir == "" ? "-" : sprintf("%.2fx", ir / peer) }'
done
echo "(x C libpng: the median over the rounds of the row's time over the libpng program's in that round;"
echo " instructions: one run under callgrind, counting=$counting)"
