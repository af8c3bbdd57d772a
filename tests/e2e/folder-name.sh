#!/usr/bin/env bash
# folder-name.sh BIN_DIR: pelnova210 starts from a folder whose name is Shift_JIS bytes (as an
# archive unpacked on Linux leaves it), in a UTF-8 locale, and writes its files there.
set -euo pipefail
source "$(dirname "$0")/e2e-lib.sh"
bin=$1
export LANG=C.UTF-8 LC_ALL=C.UTF-8

top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
dir="$top/"$'\x93\x64\x98\x62\x92\xa0' # 電話帳 in Shift_JIS
mkdir "$dir"
cp "$bin"/pelnova210 "$dir"/
printf 'PELNOVA210\r\n 100 \r\n 0 \r\n' >"$dir/pelnova210.dat"
option_lines >"$dir/OPTION.dat"
"$dir/pelnova210" &
pid=$!
main=$(wait_window "ＰＥＬＮＯＶＡVer2.10") || fail "no main window"
xdotool windowmove --sync "$main" 150 90 || true
sleep 0.3
press "$main" ctrl+q
wait_exit $pid || fail "did not end on Ctrl+Q"
[ "$exit_code" = 0 ] || fail "exit code $exit_code"
head -n 1 "$dir/OPTION.dat" | grep -qE '^ [0-9]+ '$'\r''$' || fail "settings not written in the folder"
[ "$(ls "$top")" = $'\x93\x64\x98\x62\x92\xa0' ] || fail "files written elsewhere"
echo "folder-name: passed"
