#!/usr/bin/env bash
# In-process loads and saves of one build, and optionally of a baseline build, in the
# same run: the two builds' icon_bench take turns, one round each, and every
# load is held against the peer that reads the same file and decodes it
# with libpng, from the same round of the same process; every save against
# bare libpng writing the same images, in place and as durably as a save,
# and against the position-only rewrite. Builds nothing.
#   icon_bench_compare.sh BUILD_DIR [BASELINE_BUILD_DIR]    (or BASELINE=...)
# Both icon_bench programs must know --tsv (any build that has this script).
# Prints the median over the rounds of each ratio, then, when valgrind is
# there, the instructions of one call of each row under callgrind for the
# classes in COUNT_CLASSES, which a busy machine does not disturb.
# ROUNDS (default 7), MIN_MS (default 20), ONLY (comma-separated labels;
# default every class), COUNT_CLASSES (default rgba16,pal16-16x16,pal16;
# empty for none), CALLS (calls counted per row, default 20) and CPU.
set -euo pipefail
export LC_ALL=C

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
baseline="${2:-${BASELINE:-}}"
[[ -n "$baseline" ]] && baseline="$(cd "$baseline" && pwd)"
rounds="${ROUNDS:-7}"
min_ms="${MIN_MS:-20}"
calls="${CALLS:-20}"
IFS=, read -r -a only <<<"${ONLY:-}"
IFS=, read -r -a count_classes <<<"${COUNT_CLASSES-rgba16,pal16-16x16,pal16}"

# shellcheck source=whole_process.sh
source "$here/whole_process.sh"
builds=(current)
declare -A dir_of=([current]="$build")
if [[ -n "$baseline" ]]; then
    builds+=(baseline)
    dir_of[baseline]="$baseline"
fi
for b in "${builds[@]}"; do
    bench="${dir_of[$b]}/bench/icon_bench"
    require_built "$bench"
    if ! "$bench" --tsv --only none >/dev/null 2>&1; then
        echo "icon_bench_compare.sh: $bench does not know --tsv; build that tree from a commit that has this script" >&2
        exit 1
    fi
done
make_work_directory icon-bench-compare
pin_to_one_cpu

# Every sample of every round: build, round, label, row, microseconds.
for ((round = 0; round < rounds; ++round)); do
    for ((k = 0; k < ${#builds[@]}; ++k)); do
        b="${builds[(round + k) % ${#builds[@]}]}"
        if [[ ${#only[@]} -eq 0 ]]; then labels=(""); else labels=("${only[@]}"); fi
        for label in "${labels[@]}"; do
            options=(--tsv --rounds 1 --min-ms "$min_ms")
            [[ -n "$label" ]] && options+=(--only "$label")
            "${dir_of[$b]}/bench/icon_bench" "${options[@]}" | awk -v b="$b" -v r="$round" -F '\t' \
                '{ print b "\t" r "\t" $1 "\t" $2 "\t" $4 }' >>"$work/samples"
        done
    done
done

# What both tables' programs share: the samples by build, round, label and
# row; the median of a list; times and ratios as the tables print them.
samples_table='
    function median(list,    n, v, i, j, t) {
        n = split(list, v, " ")
        for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
        return n == 0 ? -1 : (n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2)
    }
    function us(value) { return value >= 1000 ? sprintf("%.2f ms", value / 1000) : sprintf("%.1f us", value) }
    function x(value) { return value < 0 ? "-" : sprintf("%.2fx", value) }
    { time[$1, $2, $3, $4] = $5; if (!(($3) in seen)) { seen[$3] = 1; order[++labels] = $3 }; if ($2 + 1 > rounds) rounds = $2 + 1 }
'

echo "In-process loads, median over $rounds rounds of the ratio to the libpng peer reading the same file"
echo "(pinned: $pinned)"
echo
header="| class | libpng file | STANDARD | CUSTOM |"
rule="|---|---:|---:|---:|"
if [[ -n "$baseline" ]]; then
    header+=" baseline libpng file | baseline STANDARD | baseline CUSTOM |"
    rule+="---:|---:|---:|"
fi
echo "$header"
echo "$rule"
awk -F '\t' -v builds="${builds[*]}" "$samples_table"'
    END {
        nb = split(builds, b, " ")
        for (l = 1; l <= labels; ++l) {
            label = order[l]; line = "| " label " |"
            for (k = 1; k <= nb; ++k) {
                peer = standard = custom = ""
                for (r = 0; r < rounds; ++r) {
                    p = time[b[k], r, label, "libpng file"]
                    if (p == "") continue
                    peer = peer " " p
                    standard = standard " " time[b[k], r, label, "LoadIcon STANDARD"] / p
                    if ((b[k], r, label, "LoadIcon CUSTOM") in time) custom = custom " " time[b[k], r, label, "LoadIcon CUSTOM"] / p
                }
                line = line " " us(median(peer)) " | " x(median(standard)) " | " x(median(custom)) " |"
            }
            print line
        }
    }' "$work/samples"

echo
echo "Saves, median over $rounds rounds of each ratio: SaveIcon to bare libpng writing the file in place"
echo "(encode) and to the same written as durably as a save (libpng save); the full save to the"
echo "position-only rewrite"
echo
header="| class | libpng save | SaveIcon / encode | SaveIcon / save | save / rewrite |"
rule="|---|---:|---:|---:|---:|"
if [[ -n "$baseline" ]]; then
    header+=" baseline SaveIcon / encode | baseline SaveIcon / save | baseline save / rewrite |"
    rule+="---:|---:|---:|"
fi
echo "$header"
echo "$rule"
awk -F '\t' -v builds="${builds[*]}" "$samples_table"'
    END {
        nb = split(builds, b, " ")
        for (l = 1; l <= labels; ++l) {
            label = order[l]; line = "| " label " |"
            for (k = 1; k <= nb; ++k) {
                durable = encode = save = rewrite = ""
                for (r = 0; r < rounds; ++r) {
                    s = time[b[k], r, label, "SaveIcon"]
                    if (s == "") continue
                    durable = durable " " time[b[k], r, label, "libpng save"]
                    encode = encode " " s / time[b[k], r, label, "libpng encode"]
                    save = save " " s / time[b[k], r, label, "libpng save"]
                    rewrite = rewrite " " s / time[b[k], r, label, "position rewrite"]
                }
                if (k == 1) line = line " " us(median(durable)) " |"
                line = line " " x(median(encode)) " | " x(median(save)) " | " sprintf("%.0fx", median(rewrite)) " |"
            }
            print line
        }
    }' "$work/samples"

if [[ ${#count_classes[@]} -eq 0 ]] || ! command -v valgrind >/dev/null; then exit 0; fi
# Instructions of one call: each row's function alone collected, over CALLS calls.
count_one() {  # build label function
    "${dir_of[$1]}/bench/icon_bench" --only "$2" --calls "$calls" --rounds 1 >/dev/null 2>&1 || return 0
    valgrind --tool=callgrind --toggle-collect="$3" --callgrind-out-file=/dev/null \
        "${dir_of[$1]}/bench/icon_bench" --only "$2" --calls "$calls" --rounds 1 2>&1 >/dev/null |
        awk -v calls="$calls" '/Collected :/ { printf "%.0f", $NF / calls }' || true  # a failed count shows as "-"
}
echo
echo "Instructions of one call (callgrind, $calls calls of each row counted)"
echo
header="| class | libpng file | STANDARD | CUSTOM |"
rule="|---|---:|---:|---:|"
if [[ -n "$baseline" ]]; then
    header+=" baseline STANDARD | baseline CUSTOM |"
    rule+="---:|---:|"
fi
echo "$header"
echo "$rule"
for label in "${count_classes[@]}"; do
    peer="$(count_one current "$label" peer_libpng_file)"
    line="| $label | $peer |"
    for b in "${builds[@]}"; do
        for f in '*LoadStandard*' '*LoadCustom*'; do
            n="$(count_one "$b" "$label" "$f")"
            line+="$(awk -v n="$n" -v p="$peer" 'BEGIN { if (n > 0) printf " %d (%.2fx) |", n, n / p; else printf " - |" }')"
        done
    done
    echo "$line"
done

echo
echo "Instructions of one save (callgrind, $calls calls of each row counted)"
echo
header="| class | libpng encode | libpng save | SaveIcon | rewrite |"
rule="|---|---:|---:|---:|---:|"
if [[ -n "$baseline" ]]; then
    header+=" baseline SaveIcon | baseline rewrite |"
    rule+="---:|---:|"
fi
echo "$header"
echo "$rule"
for label in "${count_classes[@]}"; do
    encode="$(count_one current "$label" '*BareLibpngEncode*')"
    durable="$(count_one current "$label" '*BareLibpngSave*')"
    line="| $label | $encode | $durable |"
    for b in "${builds[@]}"; do
        for f in '*FullSave*' '*PositionRewrite*'; do
            n="$(count_one "$b" "$label" "$f")"
            line+="$(awk -v n="$n" -v p="$encode" -v d="$durable" -v f="$f" 'BEGIN {
                if (n <= 0) printf " - |"; else if (f ~ /Full/) printf " %d (%.3fx, %.3fx) |", n, n / p, n / d; else printf " %d |", n }')"
        done
    done
    echo "$line"
done