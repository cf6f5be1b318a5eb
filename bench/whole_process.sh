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
