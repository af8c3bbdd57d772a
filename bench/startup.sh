#!/usr/bin/env bash
# startup.sh [RUNS]: the start-up benchmark (40 runs unless told) under a private Xvfb, on a 1000-entry book.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN:-$here/build/bin}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$bin"/pelnova210 "$bin"/startup_minimal "$dir"/
cp "$here"/resources/data/OPTION.dat "$dir"/
"$here"/bench/book1000.sh >"$dir/pelnova210.dat"
"$here"/tests/e2e/with-xvfb.sh "$bin"/startup_timer "$dir" "${1:-40}"
