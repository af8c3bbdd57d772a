#!/usr/bin/env bash
# startup.sh [RUNS]: the start-up benchmark under a private Xvfb, on a 1000-entry book.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN:-$here/build/bin}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$bin"/pelnova210 "$bin"/startup_minimal "$dir"/
cp "$here"/resources/data/OPTION.dat "$dir"/
{
    printf 'PELNOVA210\r\n 1000 \r\n 1000 \r\n'
    for i in $(seq -w 1 1000); do
        printf '山田太郎%s\r\nやまだたろう%s\r\n03-1234-%s\r\n' "$i" "$i" "$i"
    done
} | iconv -f UTF-8 -t CP932 >"$dir/pelnova210.dat"
"$here"/tests/e2e/with-xvfb.sh "$bin"/startup_timer "$dir" "${1:-20}"
