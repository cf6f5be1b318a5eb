#!/usr/bin/env bash
# Writes tools/icontool/first_used.txt: the functions of icontool that one
# run of `info`, `set` and `move` of one small icon calls, which icontool's
# link puts side by side ahead of the rest of its code (tools/CMakeLists.txt),
# so that a short run touches few pages of it. Run it when the start-up path
# has changed much; names that are no longer in the program match nothing.
#   first_used_functions.sh BUILD_DIR    (needs valgrind)
set -euo pipefail
export LC_ALL=C

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: first_used_functions.sh BUILD_DIR}" && pwd)"
tool="$build/bin/icontool"
picture=/usr/share/icons/Tango/16x16/places/folder.png
command -v valgrind >/dev/null || { echo "first_used_functions.sh: valgrind is missing" >&2; exit 1; }
[[ -x "$tool" ]] || { echo "first_used_functions.sh: $tool is not built" >&2; exit 1; }
[[ -f "$picture" ]] || { echo "first_used_functions.sh: $picture is missing (tango-icon-theme)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export TESSEL_MODULE_DIR="$build/modules"
"$tool" create "$work/Folder" --image "$picture" --type drawer

# The functions one run calls, by their symbol names (callgrind does not
# always tell which object a function of a reordered program is in; the
# names are kept to icontool's own below).
functions_of() {
    valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/profile" "$@" >/dev/null 2>&1
    callgrind_annotate --threshold=100 "$work/profile" | grep -E '^ *[0-9,]+ +\(' |
        sed -E 's/^ *[0-9,]+ +\([^)]*\) +//; s/ \[.*$//; s/^[^:]*://; s/'"'"'[0-9]+$//'
}
# The functions icontool itself holds: its own code and the C++ run-time
# linked into it.
nm --defined-only "$tool" | awk '$2 ~ /^[tTwW]$/ { print $3 }' | sort -u >"$work/defined"
{
    functions_of "$tool" info --read-mode standard "$work/Folder.info"
    cp "$work/Folder.info" "$work/Set.info"
    functions_of "$tool" set --stack 8192 "$work/Set.info"
    cp "$work/Folder.info" "$work/Move.info"
    functions_of "$tool" move "$work/Move.info" 17,23
} | grep -E '^[A-Za-z_][A-Za-z0-9_.$]*$' | awk '
    # A constructor or destructor named by its complete form lives in the
    # section of its base form.
    { print; c = $0; sub(/C1E/, "C2E", c); sub(/C1I/, "C2I", c); sub(/D[01]Ev/, "D2Ev", c); if (c != $0) print c }' |
    awk 'NR == FNR { defined[$0] = 1; next } defined[$0] && !seen[$0]++' "$work/defined" - >"$work/names"

{
    echo "# The functions of icontool that one run of info, set and move of one small"
    echo "# icon calls, written by scripts/first_used_functions.sh; one symbol a line."
    cat "$work/names"
} >"$source_dir/tools/icontool/first_used.txt"
echo "$(wc -l <"$work/names") functions in tools/icontool/first_used.txt"
