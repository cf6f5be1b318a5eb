#!/usr/bin/env bash
# Makes the Debian packages of a built tree, unpacks them into a scratch
# root (dpkg -x, so nothing is installed on the machine and the libraries
# are not on the loader's path) and runs what they hold from there:
#   package_test.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -euo pipefail
build=$(cd "$1" && pwd) source=$(cd "$2" && pwd) work=$3
unset TESSEL_MODULE_DIR LD_LIBRARY_PATH
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work" && mkdir -p "$work/root" "$work/scratch"
work=$(cd "$work" && pwd)
root=$work/root
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }

deb() { ls "$work/out/$1"_*.deb; }
depends() { dpkg-deb -f "$(deb "$1")" Depends; }
for package in tessel tessel-dev warbler; do
    dpkg -x "$(deb "$package")" "$root"
done

# Dependencies are the Debian packages the binaries link.
for want in "tessel libpng16-16" "tessel zlib1g" "tessel libstdc++6" "warbler libsndfile1" \
            "warbler libasound2" "tessel-dev tessel (= "; do
    package=${want%% *} dependency=${want#* }
    [[ $(depends "$package") == *"$dependency"* ]] ||
        fail "$package does not depend on $dependency: $(depends "$package")"
done
# The tool computes its digests itself: no cryptography library to load.
[[ $(depends tessel) != *libssl* ]] || fail "tessel depends on libssl: $(depends tessel)"

# The tool runs from the unpacked root: it finds the module relative to
# itself.
tool=$root/usr/bin/icontool
out=$("$tool" info "$root/usr/share/tessel/examples/Tool")
[[ $out == *"type:           tool (3)"* ]] || fail "icontool info: $out"
cp "$root/usr/share/tessel/examples/Project.info" "$work/scratch/"
"$tool" set "$work/scratch/Project" --tooltype FROM=PACKAGE
"$tool" info "$work/scratch/Project" | grep -q "FROM=PACKAGE" || fail "icontool set did not keep the tool type"
"$tool" --version >/dev/null

# The player plays the bundled chime; the remote control answers, and with
# the player gone it says so and fails (20).
out=$(WARBLER_AUDIO=null XDG_RUNTIME_DIR="$work/scratch" "$root/usr/bin/Warbler" \
      "$root/usr/share/warbler/chime.wav" 2 64 1 9 debug)
[[ $out == *"Cycle number : 2"* ]] || fail "Warbler: $out"
status=0
out=$(XDG_RUNTIME_DIR="$work/scratch" "$root/usr/bin/Warbler_Break" stop 9 debug 2>"$work/break.err") || status=$?
[ -n "$out" ] || fail "Warbler_Break said nothing with debug"
[ "$status" -eq 20 ] && grep -q "no player listens" "$work/break.err" ||
    fail "Warbler_Break without a player: status $status, $(cat "$work/break.err")"

for page in icontool Warbler Warbler_Break; do
    MANWIDTH=80 man -l "$root/usr/share/man/man1/$page.1.gz" 2>/dev/null | grep -q "^NAME" ||
        fail "$page(1) does not show"
done

# The development package builds a program of its own (find_package).
cmake -S "$source/tests/install/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$root/usr" >/dev/null
cmake --build "$work/consumer" --target load_and_save >/dev/null
cp "$root/usr/share/tessel/examples/Drawer.info" "$work/scratch/"
"$work/consumer/load_and_save" "$work/scratch/Drawer" | grep -q "read back at 123,45" ||
    fail "a program built against the development package"
echo "packages checked: $(cd "$work/out" && ls *.deb | tr '\n' ' ')"
