#!/usr/bin/env bash
# Makes the Debian packages of a built tree and checks them:
#   package_test.sh BUILD_DIR SOURCE_DIR WORK_DIR LIBDIR
# lintian finds no error in them (and every warning it gives is one README
# names); they split as described there; unpacked into a scratch root
# (dpkg -x, so the libraries are not on the loader's path) they run from
# there; and, where the test may use dpkg (root, or sudo without a password)
# and none of them is installed already, they install and purge cleanly.
set -euo pipefail
build=$(cd "$1" && pwd) source=$(cd "$2" && pwd) work=$3 libdir=$4
unset TESSEL_MODULE_DIR LD_LIBRARY_PATH
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work" && mkdir -p "$work/root" "$work/scratch"
work=$(cd "$work" && pwd)
root=$work/root
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }

packages=(tessel libtessel-host2 tessel-dev warbler)
deb() { ls "$work/out/$1"_*.deb; }
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
for package in "${packages[@]}"; do
    dpkg -x "$(deb "$package")" "$root"
    dpkg-deb -c "$(deb "$package")" >"$work/$package.contents"
done

# lintian: no error; each warning's tag is one README explains.
command -v lintian >/dev/null || fail "lintian is not installed (scripts/setup.sh)"
report=$(lintian --tag-display-limit 0 "$work/out"/*.deb 2>&1 | grep -v 'running with root privileges' || true)
echo "$report"
errors=$(grep '^E: ' <<<"$report" || true)
[ -z "$errors" ] || fail "lintian errors:
$errors"
for tag in $(awk '$1 == "W:" {print $3}' <<<"$report" | sort -u); do
    grep -q -- "\`$tag\`" "$source/README.md" || fail "lintian warning $tag is not named in README"
done

# Dependencies are the Debian packages the binaries link, and each other's
# by exact version.
version=$(field tessel Version)
for want in "tessel libpng16-16" "tessel zlib1g" "tessel libtessel-host2 (= $version)" \
            "libtessel-host2 libstdc++6" "tessel-dev libtessel-host2 (= $version)" \
            "warbler libsndfile1" "warbler libasound2"; do
    package=${want%% *} dependency=${want#* }
    [[ $(field "$package" Depends) == *"$dependency"* ]] ||
        fail "$package does not depend on $dependency: $(field "$package" Depends)"
done
# The tool computes its digests itself: no cryptography library to load.
[[ $(field tessel Depends) != *libssl* ]] || fail "tessel depends on libssl: $(field tessel Depends)"

# The host library is in its own package, by its soname, with what makes
# programs depend on it and the loader's cache learn of it.
holders=$(cd "$work" && grep -l '/libtessel-host\.so\.2' ./*.contents || true)
[ "$holders" = ./libtessel-host2.contents ] || fail "libtessel-host.so.2 is in: $holders"
control=$work/control
dpkg-deb -e "$(deb libtessel-host2)" "$control"
[ "$(cat "$control/shlibs")" = "libtessel-host 2 libtessel-host2 (>= $version)" ] ||
    fail "shlibs: $(cat "$control/shlibs")"
grep -qx 'activate-noawait ldconfig' "$control/triggers" || fail "no ldconfig trigger"

# Each package has the machine-readable copyright file and its changelog,
# compressed without a name or time stamp, whose latest entry is this
# version. The PNG suite's images are for the tests and go into none.
for package in "${packages[@]}"; do
    doc=$root/usr/share/doc/$package
    head -1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
        fail "$package: copyright file is not in the machine-readable format"
    grep -qx 'License: Expat' "$doc/copyright" || fail "$package: copyright file names no Expat licence"
    header=$(od -An -tx1 -N8 "$doc/changelog.Debian.gz" | tr -d ' ')
    [ "$header" = 1f8b080000000000 ] || fail "$package: changelog.Debian.gz header $header (not gzip -n)"
    latest=$(zcat "$doc/changelog.Debian.gz" | head -1)
    [[ $latest == "tessel ($version) "* ]] || fail "$package: changelog begins '$latest', not version $version"
    ! grep -qi pngsuite "$work/$package.contents" || fail "$package holds PNG suite files"
done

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

# The development package builds a program of its own (find_package), and
# names the module directory of the root it lies in.
configured=$(cmake -S "$source/tests/install/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$root/usr") ||
    { echo "$configured"; fail "configuring against the development package"; }
module_dir=$(sed -n 's/^-- TesselHost_MODULE_DIR: //p' <<<"$configured")
[ "$module_dir" = "$root/usr/$libdir/tessel/modules" ] || fail "TesselHost_MODULE_DIR is '$module_dir'"
cmake --build "$work/consumer" --target load_and_save >/dev/null
cp "$root/usr/share/tessel/examples/Drawer.info" "$work/scratch/"
"$work/consumer/load_and_save" "$work/scratch/Drawer" | grep -q "read back at 123,45" ||
    fail "a program built against the development package"
echo "packages checked: $(cd "$work/out" && ls *.deb | tr '\n' ' ')"

"$source/tests/package/install_purge.sh" "$work" "$source" "$libdir" "${packages[@]}"
