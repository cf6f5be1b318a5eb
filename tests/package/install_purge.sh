#!/usr/bin/env bash
# Installs the packages package_test.sh made in WORK_DIR/out, runs what they
# hold from the system's own paths, purges them and checks that nothing of
# them is left:
#   install_purge.sh WORK_DIR SOURCE_DIR LIBDIR PACKAGE...
# It changes the machine, so it runs only as root or with sudo that asks for
# no password, and not while one of the packages is installed already (that
# one is somebody's). Runs from several build trees take turns.
set -euo pipefail
work=$1 source=$2 libdir=$3
shift 3
packages=("$@")
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif sudo -n true 2>/dev/null; then
    as_root=(sudo -n)
else
    echo "install and purge not tried: neither root nor sudo without a password"
    exit 0
fi
exec 9>/run/lock/tessel-package-test.lock
flock -w 300 9 || fail "another package test held the lock for 5 minutes"

status() { dpkg-query -W -f '${db:Status-Status}' "$1" 2>/dev/null || echo not-installed; }
for package in "${packages[@]}"; do
    if [ "$(status "$package")" != not-installed ]; then
        echo "install and purge not tried: $package is on this machine already ($(status "$package"))"
        exit 0
    fi
done

apt() {
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get -y -q -o DPkg::Lock::Timeout=300 --no-install-recommends "$@" >>"$work/apt.log" 2>&1 ||
        { cat "$work/apt.log"; fail "apt-get $*"; }
}
purge() { apt purge "${packages[@]}"; }
debs=()
for package in "${packages[@]}"; do debs+=("$(ls "$work/out/$package"_*.deb)"); done
trap 'trap - EXIT; purge' EXIT
apt install "${debs[@]}"

for package in "${packages[@]}"; do
    [ "$(status "$package")" = installed ] || fail "$package is $(status "$package") after install"
done
# The trigger has told the loader's cache of the library.
ldconfig -p | grep -q 'libtessel-host\.so\.2 ' || fail "libtessel-host.so.2 is not in the loader's cache"
out=$(icontool info /usr/share/tessel/examples/Tool)
[[ $out == *"type:           tool (3)"* ]] || fail "icontool info: $out"
man -w icontool >/dev/null || fail "man does not find icontool(1)"
[ "$(pkg-config --modversion tessel-host)" = "$(dpkg-query -W -f '${Version}' tessel | sed 's/-[^-]*$//')" ] ||
    fail "pkg-config tessel-host: $(pkg-config --modversion tessel-host)"

# A program built against the installed system, with no prefix given: it
# links the library from the loader's path and finds the module.
configured=$(cmake -S "$source/tests/install/consumer" -B "$work/consumer-system") ||
    { echo "$configured"; fail "configuring against the installed packages"; }
grep -qxF -- "-- TesselHost_MODULE_DIR: /usr/$libdir/tessel/modules" <<<"$configured" ||
    fail "TesselHost_MODULE_DIR: $(grep TesselHost_MODULE_DIR <<<"$configured")"
cmake --build "$work/consumer-system" --target load_and_save >/dev/null
cp /usr/share/tessel/examples/Drawer.info "$work/scratch/System.info"
"$work/consumer-system/load_and_save" "$work/scratch/System" | grep -q "read back at 123,45" ||
    fail "a program built against the installed packages"

trap - EXIT
purge
left=()
for package in "${packages[@]}"; do
    [ "$(status "$package")" = not-installed ] || fail "$package is $(status "$package") after purge"
    while read -r path; do
        [ -e "$path" ] || [ -L "$path" ] && left+=("$path")
    done < <(awk '$1 !~ /^d/ {sub(/^\./, "", $6); print $6}' "$work/$package.contents")
    [ ! -e "/usr/share/doc/$package" ] || left+=("/usr/share/doc/$package")
done
[ ${#left[@]} -eq 0 ] || fail "left after purge: ${left[*]}"
! ldconfig -p | grep -q 'libtessel-host\.so' || fail "libtessel-host is still in the loader's cache"
echo "packages installed and purged: ${packages[*]}"
