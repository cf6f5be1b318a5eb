# Reads a callgrind output file and prints two numbers: the instructions of
# the whole run and those spent in objects whose name matches `object`
# (e.g. -v object=ld-linux). Self cost only: the line after a calls= line is
# a callee's inclusive cost and is skipped. Object names are compressed:
# "(3) /lib/x.so" the first time, "(3)" after, in ob= and cob= lines alike.
function object_name(text,    id) {
    if (match(text, /^\([0-9]+\)/)) {
        id = substr(text, RSTART, RLENGTH)
        text = substr(text, RLENGTH + 1)
        sub(/^ +/, "", text)
        if (text != "") names[id] = text
        return names[id]
    }
    return text
}
/^ob=/  { current = object_name(substr($0, 4)); next }
/^cob=/ { object_name(substr($0, 5)); next }
/^calls=/ { skip = 1; next }
/^[0-9+*-]/ {
    if (skip) { skip = 0; next }
    total += $2
    if (current ~ object) matched += $2
}
END { printf "%d %d\n", total, matched }
