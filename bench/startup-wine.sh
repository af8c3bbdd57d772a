#!/usr/bin/env bash
# startup-wine.sh WIN_BIN_DIR [RUNS]: the start-up benchmark of the Windows build under Wine on a
# private Xvfb: pelnova210.exe on a 1000-entry book against startup_minimal.exe (a bare Qt Widgets
# window with a 1000-item list from the same toolchain), alternating runs. The timer is the Linux
# build's startup_timer ($BIN, default build/bin); Wine's server is started once beforehand, as
# a Windows session's services are already there when a program starts.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
win=$1
runs=${2:-20}
bin=${BIN:-$here/build/bin}
prefix=${PELNOVA_WINE_PREFIX:-$win/../wineprefix}
prefix=$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")
dir=$(mktemp -d)
cp "$win"/pelnova210.exe "$win"/startup_minimal.exe "$dir"/
cp "$here"/resources/data/OPTION.dat "$dir"/
"$here"/bench/book1000.sh >"$dir/pelnova210.dat"
for program in pelnova210 startup_minimal; do
    printf '#!/bin/sh\nexec "%s" "%s" "%s"\n' "$here/tests/win32/wine-run.sh" "$prefix" "$dir/$program.exe" \
        >"$dir/$program"
    chmod +x "$dir/$program"
done
# One Wine session for all runs, its server kept running in between.
PELNOVA_WINE_SESSION=$("$here/tests/win32/wine-run.sh" --new-session "$prefix")
export PELNOVA_WINE_SESSION
trap 'WINEPREFIX=$PELNOVA_WINE_SESSION wineserver -k 2>/dev/null || true; rm -rf "$dir" "$PELNOVA_WINE_SESSION"' EXIT
"$here"/tests/e2e/with-xvfb.sh sh -c '
    "$1/tests/win32/wine-run.sh" "$2" cmd /c exit 0 >/dev/null 2>&1 || true
    WINEPREFIX=$PELNOVA_WINE_SESSION wineserver -p
    "$3" "$4" "$5" mapped' sh "$here" "$prefix" "$bin/startup_timer" "$dir" "$runs"
