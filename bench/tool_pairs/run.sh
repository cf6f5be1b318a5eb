#!/usr/bin/env bash
# Whole-process pairs of icontool commands and their peers, each pair timed
# in the same interleaved rounds on one CPU, over icons made from installed
# icon themes. Builds nothing.
#   run.sh BUILD_DIR [BASELINE_BUILD_DIR]    (or BASELINE=... in the environment)
# Pairs (row / its peer):
#   set:     `icontool set --stack 8192`, one process per icon over SAVES
#            icons / peer_save, one process per icon (libpng decode and
#            encode, the file synced, renamed, its directory synced);
#   move:    `icontool move` of one icon (16x16 and 256x256) / `icontool
#            info` of the same icon, RUNS processes of each per round;
#   check:   `icontool check -j 1` over COUNT icons / pngcheck -q over them;
#   gallery: `icontool gallery -j 1` over COUNT icons / `icontool info
#            --json -j 1` over them.
# With a baseline, its icontool runs each icontool row too, in the same
# rounds. A ratio is the median over the rounds of the row's time over its
# peer's in that round. Where valgrind is there, instructions (callgrind,
# user space) of one process of each row (set, move) or of the whole run
# (check, gallery) beside the times. ROUNDS (5), COUNT (2000), SAVES (150),
# RUNS (20), COUNTED (set processes counted, 10), CPU and VALGRIND=no
# change the run; PAIRS (default "set move
# check gallery") picks pairs.
set -euo pipefail
export LC_ALL=C

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
baseline="${2:-${BASELINE:-}}"
[[ -n "$baseline" ]] && baseline="$(cd "$baseline" && pwd)"
rounds="${ROUNDS:-5}"
count="${COUNT:-2000}"
saves="${SAVES:-150}"
runs="${RUNS:-20}"
pairs="${PAIRS:-set move check gallery}"

# shellcheck source=../whole_process.sh
source "$here/../whole_process.sh"
require_built "$build/bin/icontool" "$build/bench/peers/peer_save"
[[ -n "$baseline" ]] && require_built "$baseline/bin/icontool"
require_themes
if [[ " $pairs " == *" check "* ]] && ! command -v pngcheck >/dev/null; then
    echo "run.sh: pngcheck is missing" >&2
    exit 1
fi

make_work_directory tool-pairs
mkdir "$work/png" "$work/icons"
copy_theme_pngs "$count" "$work/png"
"$build/bin/icontool" create --from "$work"/png/*.png -d "$work/icons" >/dev/null 2>&1 || true
files=("$work"/icons/*.info)
tool="$build/bin/icontool"

# The icons every save row works on: its own copies of the same SAVES icons,
# an even spread over the small and the large ones.
mapfile -t saved < <(spread "$saves" "${files[@]}")
copies_for() {
    mkdir -p "$work/$1"
    cp "${saved[@]}" "$work/$1/"
}
# One 16x16 and one 256x256 icon for move and info.
"$tool" create "$work/Small" --image "$themes/Tango/16x16/places/folder.png" --type drawer
large_png="$(find "$themes/Adwaita/256x256" -name '*.png' -type f | sort | head -n 1)"
"$tool" create "$work/Large" --image "$large_png" --type drawer

pin_to_one_cpu
rows=()
declare -A peer_of label
add_pair() {  # row peer label
    rows+=("$1")
    peer_of[$1]="$2"
    label[$1]="$3"
    if [[ -n "$baseline" && "$1" != peer-* ]]; then
        rows+=("base-$1")
        peer_of[base-$1]="$2"
        label[base-$1]="baseline $3"
    fi
}
for pair in $pairs; do
    case "$pair" in
        set)
            rows+=(peer-save); label[peer-save]="C decode+encode, synced ($saves processes)"
            copies_for peer-save
            add_pair set peer-save "icontool set ($saves processes)"
            copies_for set
            [[ -n "$baseline" ]] && copies_for base-set ;;
        move)
            for size in Small Large; do
                rows+=("peer-info-$size"); label[peer-info-$size]="icontool info, $size icon ($runs processes)"
                add_pair "move-$size" "peer-info-$size" "icontool move, $size icon ($runs processes)"
            done ;;
        check)
            rows+=(peer-pngcheck); label[peer-pngcheck]="pngcheck -q, ${#files[@]} icons"
            add_pair check peer-pngcheck "icontool check -j 1, ${#files[@]} icons" ;;
        gallery)
            rows+=(peer-json); label[peer-json]="icontool info --json -j 1, ${#files[@]} icons"
            add_pair gallery peer-json "icontool gallery -j 1, ${#files[@]} icons" ;;
        *) echo "run.sh: no pair $pair" >&2; exit 1 ;;
    esac
done

# The build of a row: the baseline's for base-*, else this one's.
build_of() { if [[ $1 == base-* ]]; then echo "$baseline"; else echo "$build"; fi; }
# Runs row $1 once, the words in $2... in front of each program it starts
# (valgrind), so that the counted run is the timed one. stride=K: only
# every K-th icon of set and its peer; one=1: one process of move and info.
position=0
run_once() {
    local row="$1" b f i n
    shift
    b="$(build_of "$row")"
    export TESSEL_MODULE_DIR="$b/modules"
    case "${row#base-}" in
        peer-save)
            n=0
            for f in "$work/peer-save"/*.info; do
                (( n++ % ${stride:-1} == 0 )) || continue
                "$@" "$build/bench/peers/peer_save" "$f"
            done ;;
        set)
            n=0
            for f in "$work/$row"/*.info; do
                (( n++ % ${stride:-1} == 0 )) || continue
                "$@" "$b/bin/icontool" set "$f" --stack 8192
            done ;;
        peer-info-*|move-*)
            n="${one:-$runs}"
            for ((i = 0; i < n; ++i)); do
                if [[ $row == peer-info-* ]]; then
                    "$@" "$tool" info "$work/${row#peer-info-}.info"
                else
                    position=$(( (position + 1) % 100 ))
                    "$@" "$b/bin/icontool" move "$work/${row##*move-}.info" "$position,$position"
                fi
            done ;;
        peer-pngcheck) "$@" pngcheck -q "${files[@]}" || true ;;
        check) "$@" "$b/bin/icontool" check -j 1 "${files[@]}" || true ;;
        peer-json) "$@" "$tool" info --json -j 1 "${files[@]}" ;;
        gallery) "$@" "$b/bin/icontool" gallery -j 1 -o "$work/$row.html" "${files[@]}" ;;
    esac
    return 0
}
run_row() { run_once "$1"; }

for row in "${rows[@]}"; do run_row "$row" >/dev/null 2>&1; done  # warm the caches
time_rounds

declare -A instructions
counting=no
if [[ ${VALGRIND:-yes} != no ]] && command -v valgrind >/dev/null; then
    counting=yes
    for row in "${rows[@]}"; do
        # Per process: COUNTED of set and its peer, spread over the icons;
        # one of move and info.
        per=1
        stride=1
        if [[ $row == *save* || $row == *set ]]; then
            stride=$(( ${#saved[@]} / ${COUNTED:-10} > 1 ? ${#saved[@]} / ${COUNTED:-10} : 1 ))
            per=$(( (${#saved[@]} + stride - 1) / stride ))
        fi
        instructions[$row]="$(one=1 stride=$stride run_once "$row" valgrind --tool=callgrind --callgrind-out-file=/dev/null \
            2>&1 >/dev/null | awk -v per="$per" '/Collected :/ { sum += $NF } END { print sum / per }')"
    done
fi

echo "${#files[@]} theme icons, median of $rounds rounds, pinned: $pinned"
printf '%-58s %10s %9s %14s %9s\n' "row" "median ms" "x peer" "instructions" "x peer"
for row in "${rows[@]}"; do
    peer="${peer_of[$row]:-}"
    ratio="-"
    [[ -n "$peer" ]] && ratio="$(median_ratio "$row" "$peer")"
    awk -v label="${label[$row]}" -v us="$(median_of "${times[$row]}")" -v ratio="$ratio" \
        -v ir="${instructions[$row]:-}" -v peer="${peer:+${instructions[$peer]:-}}" \
        'BEGIN { printf "%-58s %10.1f %9s %14s %9s\n", label, us / 1000,
                 ratio == "-" ? "-" : sprintf("%.2fx", ratio), ir == "" ? "-" : sprintf("%.3fM", ir / 1e6),
                 ir == "" || peer == "" ? "-" : sprintf("%.3fx", ir / peer) }'
done
echo "(x peer: the median over the rounds of the row's time over its peer's in that round;"
echo " instructions: callgrind, per process of set (${COUNTED:-10} spread over the icons), move and their peers, the whole run"
echo " of check, gallery and their peers;"
echo " counting=$counting)"
