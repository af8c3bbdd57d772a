#!/usr/bin/env bash
# startup-callgrind.sh [OUT]: the instructions pelnova210 runs up to its first paint on a 1000-entry
# book, against the bare window with 1000 items, each under callgrind on a private Xvfb; prints
# both and their ratio. The profiles stay in OUT (a temporary folder unless told), for
# callgrind_annotate.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN:-$here/build/bin}
dir=$(mktemp -d)
out=${1:-$dir/profiles}
mkdir -p "$out"
trap 'rm -rf "$dir/program"' EXIT
mkdir "$dir/program"
cp "$bin"/pelnova210 "$bin"/startup_minimal "$dir/program"/
cp "$here"/resources/data/OPTION.dat "$dir/program"/
"$here"/bench/book1000.sh >"$dir/program/pelnova210.dat"
profile() { # NAME PROGRAM
    # first_paint ends the program right after its first paint.
    "$here"/tests/e2e/with-xvfb.sh /usr/bin/env LD_PRELOAD="$bin/libfirst_paint.so" STARTUP_BENCH_EXIT=1 \
        /usr/bin/valgrind --tool=callgrind --quiet \
        --callgrind-out-file="$out/$1.out" "$dir/program/$2"
    # The total of the events line: "summary: N" (older callgrind) or "totals: N".
    sed -n 's/^\(summary\|totals\): *\([0-9]*\).*/\2/p' "$out/$1.out" | head -1
}
program=$(profile pelnova210 pelnova210)
minimal=$(profile minimal startup_minimal)
awk -v p="$program" -v m="$minimal" -v out="$out" 'BEGIN {
    printf "instructions to first paint: pelnova210 on 1000 entries %.1f M, bare window with 1000 items %.1f M, ratio %.3f\n", p / 1e6, m / 1e6, p / m
    printf "profiles: %s/pelnova210.out, %s/minimal.out\n", out, out
}'
