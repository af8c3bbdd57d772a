#!/usr/bin/env bash
# book1000.sh: writes a full book of 1000 entries (code page 932, CR LF) to standard output, for
# the start-up benchmarks.
set -euo pipefail
{
    printf 'PELNOVA210\r\n 1000 \r\n 1000 \r\n'
    for i in $(seq -w 1 1000); do
        printf '山田太郎%s\r\nやまだたろう%s\r\n03-1234-%s\r\n' "$i" "$i" "$i"
    done
} | iconv -f UTF-8 -t CP932
