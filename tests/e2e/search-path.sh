#!/usr/bin/env bash
# search-path.sh BIN_DIR: no built program looks for its libraries in the folder it is started
# from. An empty or relative RUNPATH entry is read by the loader as the working folder, so a
# library planted there would be loaded instead of the system's.
set -euo pipefail
bin=$(cd "$1" && pwd)
failed=0
for program in "$bin"/*; do
    [ -f "$program" ] && [ -x "$program" ] || continue
    head -c 4 "$program" | grep -q 'ELF' || continue
    paths=$(readelf -d "$program" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]$/\2/p')
    [ -n "$paths" ] || continue
    # A path list that ends in ':' holds an empty entry that the loop below would not see.
    case "$paths" in *: | :* | *::*)
        echo "$(basename "$program"): empty search path entry in '$paths'" >&2
        failed=1
        continue ;;
    esac
    IFS=: read -r -a entries <<<"$paths"
    for entry in "${entries[@]}"; do
        case "$entry" in
            /* | '$ORIGIN' | '$ORIGIN/'*) ;;
            *) echo "$(basename "$program"): relative search path entry '$entry'" >&2; failed=1 ;;
        esac
    done
done

# The case as an attacker would set it up: a copy of a library the phone book needs, in the
# folder the phone book is started from. The loader must take the system's.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# LD_TRACE_LOADED_OBJECTS makes the loader name the libraries it found, without running the program.
# A library found through an empty entry is listed by its bare name, without "=> path".
xdo_from() {
    (cd "$1" && LD_TRACE_LOADED_OBJECTS=1 "$bin"/pelnova210) |
        awk '$1 == "libxdo.so.3" { print ($2 == "=>") ? $3 : $1 }'
}
xdo=$(xdo_from /)
cp "$xdo" "$work"/libxdo.so.3
resolved=$(xdo_from "$work")
if [ "$resolved" != "$xdo" ]; then
    echo "pelnova210 takes libxdo.so.3 from '$resolved', not $xdo" >&2
    failed=1
fi
exit $failed
