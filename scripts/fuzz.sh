#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for
# FUZZ_SECONDS (default 90) from the PNG suite, the project's own seeds and
# the regression inputs, as many at once as there are processors. Inputs
# that crash land in build-fuzz/artifacts/; the exit status is not zero when
# any target found one.
#   FUZZ_SECONDS=600 scripts/fuzz.sh            # longer
#   FUZZ_TARGETS="read_modes load_faults" scripts/fuzz.sh
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="$here/build-fuzz"
seconds="${FUZZ_SECONDS:-90}"
targets="${FUZZ_TARGETS:-load_icon read_modes load_faults position_rewrite attribute_chunk configuration}"
jobs="$(nproc 2>/dev/null || echo 2)"

CC=clang CXX=clang++ cmake -S "$here" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESSEL_FUZZ=ON -DTESSEL_BUILD_TESTS=OFF -DTESSEL_BUILD_BENCH=OFF >/dev/null
build_targets=(fuzz_seeds)
for t in $targets; do build_targets+=("${t}_fuzzer"); done
cmake --build "$dir" -j "$jobs" --target "${build_targets[@]}"

seeds="$dir/fuzz/seeds"
regressions="$here/fuzz/regressions"
suite="$here/tests/data/pngsuite"
rm -rf "$dir/corpus" "$dir/logs"
mkdir -p "$dir/corpus" "$dir/logs" "$dir/artifacts"

# The inputs, dictionary and largest input of each target.
inputs_of() {
    case "$1" in
        attribute_chunk) echo "$seeds/attributes" ;;
        configuration) echo "$seeds/configuration" ;;
        read_modes) echo "$suite $seeds/icons $seeds/images" ;;
        *) echo "$suite $seeds/icons" ;;
    esac
}
options_of() {
    case "$1" in
        attribute_chunk) echo "-dict=$here/fuzz/png.dict -max_len=2048" ;;
        configuration) echo "-dict=$here/fuzz/configuration.dict -max_len=256" ;;
        *) echo "-dict=$here/fuzz/png.dict -max_len=16384" ;;
    esac
}

# A missing input folder is a broken checkout or build, not a crash.
missing=0
for t in $targets; do
    for input in $(inputs_of "$t"); do
        if [ ! -d "$input" ]; then
            echo "fuzz: $t: input folder $input is missing" >&2
            missing=1
        fi
    done
done
[ "$missing" -eq 0 ] || exit 1

run_one() {
    local t="$1" corpus="$dir/corpus/$1" status=0
    mkdir -p "$corpus"
    local extra=()
    [ -d "$regressions/$t" ] && extra+=("$regressions/$t")
    # shellcheck disable=SC2046
    "$dir/fuzz/${t}_fuzzer" $(options_of "$t") -max_total_time="$seconds" -timeout=30 \
        -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$dir/artifacts/$t-" \
        "$corpus" $(inputs_of "$t") "${extra[@]}" </dev/null >"$dir/logs/$t.log" 2>&1 || status=$?
    echo "$status" >"$dir/logs/$t.status"
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
running=0
for t in $targets; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n
        running=$((running - 1))
    fi
    run_one "$t" &
    running=$((running + 1))
done
wait

failed=0
for t in $targets; do
    if [ "$(cat "$dir/logs/$t.status")" = 0 ]; then
        echo "fuzz: $t: $(grep -Eo 'Done [0-9]+ runs in [0-9]+ second' "$dir/logs/$t.log" | tail -n 1), no crash"
    else
        failed=1
        echo "fuzz: $t FOUND A CRASH; the end of $dir/logs/$t.log:"
        tail -n 40 "$dir/logs/$t.log"
    fi
done
if [ "$failed" -ne 0 ]; then
    echo "fuzz: the inputs are in $dir/artifacts/"
    exit 1
fi
