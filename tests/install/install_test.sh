#!/usr/bin/env bash
# Checks an installation made with `cmake --install ... --prefix PREFIX`:
#   install_test.sh PREFIX LIBDIR SOURCE_DIR WORK_DIR STATIC_CXX_RUNTIME(ON|OFF)
# its layout, what the host library exports, a program of its own built with
# find_package and one built with pkg-config (each loads and saves an icon
# with no environment variable pointing at the module), the manual pages and
# the bash completion.
set -euo pipefail
prefix=$(cd "$1" && pwd) libdir=$2 source=$(cd "$3" && pwd) work=$4 static_runtime=$5
unset TESSEL_MODULE_DIR
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work" && mkdir -p "$work"

# Layout: the shared library by its soname, no static libraries, no test
# doubles or fault fields among the headers.
[ -L "$prefix/$libdir/libtessel-host.so" ] || fail "no link name $libdir/libtessel-host.so"
soname=$(objdump -p "$prefix/$libdir/libtessel-host.so" | awk '$1 == "SONAME" {print $2}')
[ "$soname" = libtessel-host.so.2 ] || fail "soname is '$soname', not libtessel-host.so.2"
static=$(find "$prefix" -name '*.a')
[ -z "$static" ] || fail "static libraries installed: $static"
fakes=$(find "$prefix/include" -name 'fake*')
[ -z "$fakes" ] || fail "test doubles installed: $fakes"
# Nor fault plans on the real icon library: those are the double's.
faults=$(grep -rnwE 'fail_[a-z_]+|[a-z_]+_calls|foreign_frees' "$prefix/include/tessel/iconhost" || true)
[ -z "$faults" ] || fail "fault fields in the installed host headers:
$faults"

# Every symbol the library exports is in the project's namespace.
foreign=$(nm -D --defined-only "$prefix/$libdir/libtessel-host.so.2" | c++filt |
          awk '$2 != "A" {$1 = ""; $2 = ""; print}' | grep -v 'tessel::' || true)
[ -z "$foreign" ] || fail "exported outside the tessel namespace:
$foreign"

# What the tool and the module load at start: no cryptography library, the
# host linked into the tool, and with the C++ run-time linked in, no libstdc++.
needed() { objdump -p "$1" | awk '$1 == "NEEDED" {print $2}'; }
unwanted='libcrypto|libssl|libtessel-host'
[ "$static_runtime" = ON ] && unwanted="$unwanted|libstdc\+\+|libgcc_s"
for binary in "$prefix/bin/icontool" "$prefix/$libdir/tessel/modules/tessel.so"; do
    extra=$(needed "$binary" | grep -E "$unwanted" || true)
    [ -z "$extra" ] || fail "$binary needs $extra"
done

cp "$prefix/share/tessel/examples/Tool.info" "$work/ByCMake.info"
cp "$prefix/share/tessel/examples/Drawer.info" "$work/ByPkgConfig.info"

# The licence goes with a plain installation; the Debian packages' own
# copyright files and changelogs do not.
[ -f "$prefix/share/doc/tessel/LICENSE" ] || fail "no share/doc/tessel/LICENSE"
debian=$(find "$prefix/share/doc" -name copyright -o -name 'changelog.Debian*')
[ -z "$debian" ] || fail "Debian package files in a plain installation: $debian"

# A program built with find_package(TesselHost CONFIG); the package names
# the module directory and the licence of this prefix.
configured=$(cmake -S "$source/tests/install/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix") ||
    { echo "$configured"; fail "configuring a find_package program"; }
for want in "TesselHost_MODULE_DIR: $prefix/$libdir/tessel/modules" "TesselHost_LICENSE: MIT"; do
    grep -qxF -- "-- $want" <<<"$configured" || fail "find_package does not report '$want':
$(grep TesselHost_ <<<"$configured")"
done
cmake --build "$work/consumer" -j 2 >/dev/null || cmake --build "$work/consumer" -j 1
out=$("$work/consumer/load_and_save" "$work/ByCMake")
echo "$out"
[[ $out == *"read back at 123,45"* ]] || fail "find_package program: $out"

# A program built with pkg-config; the run path is the caller's affair, as
# for any library outside the loader's path.
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
read -r -a flags <<<"$(pkg-config --cflags --libs tessel-host)"
pc_libdir=$(pkg-config --variable=libdir tessel-host)
[ "$(realpath -m "$(pkg-config --variable=moduledir tessel-host)")" = "$prefix/$libdir/tessel/modules" ] ||
    fail "pkg-config moduledir: $(pkg-config --variable=moduledir tessel-host)"
grep -qx "License: MIT" "$PKG_CONFIG_PATH/tessel-host.pc" || fail "tessel-host.pc names no licence"
pkg-config --validate tessel-host || fail "tessel-host.pc does not validate"
c++ "$source/tests/install/consumer/load_and_save.cpp" "${flags[@]}" -Wl,-rpath,"$pc_libdir" \
    -o "$work/load_and_save_pc"
out=$("$work/load_and_save_pc" "$work/ByPkgConfig")
echo "$out"
[[ $out == *"read back at 123,45"* ]] || fail "pkg-config program: $out"
c++ "$prefix/share/doc/tessel/examples/list_icons.cpp" "${flags[@]}" -Wl,-rpath,"$pc_libdir" \
    -o "$work/list_icons"
out=$("$work/list_icons" "$prefix/share/tessel/examples/Project")
[[ $out == *"type 4, 32 x 32, palette"* ]] || fail "list_icons: $out"

# The manual pages render without complaint.
for page in icontool Warbler Warbler_Break; do
    file="$prefix/share/man/man1/$page.1.gz"
    [ -f "$file" ] || fail "no manual page $file"
    warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page(1): $warnings"
    MANWIDTH=80 man -l "$file" 2>/dev/null | grep -q "^NAME" || fail "$page(1) shows no NAME"
done

# The completion completes commands, options and icon files.
completion=$(find "$prefix/share" -path '*bash-completion/completions/icontool')
[ -n "$completion" ] || fail "no bash completion under $prefix/share"
touch "$work/Other.info" "$work/picture.png"
complete_line() {
    (cd "$work" && bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _icontool; echo "${COMPREPLY[*]}"' _ "$completion" "$@")
}
[ "$(complete_line icontool '')" = "info export create set move check gallery thumbnail help" ] || fail "commands: $(complete_line icontool '')"
[[ " $(complete_line icontool info --j) " == *" --json "* ]] || fail "info options"
[[ " $(complete_line icontool set O) " == *" Other.info "* ]] || fail "icon files"
[[ " $(complete_line icontool create X --image p) " == *" picture.png "* ]] || fail "PNG files"
[[ " $(complete_line icontool thumbnail --size 64 --selected O p) " == *" picture.png "* ]] || fail "thumbnail's output"
[[ " $(complete_line icontool thumbnail --selected O) " == *" Other.info "* ]] || fail "thumbnail's icon"
echo "installation checked"
