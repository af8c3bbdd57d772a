#!/usr/bin/env bash
# register.sh BIN_DIR TYPER: two entries registered with the keyboard alone (name, Enter, reading, Enter,
# number, Enter, Enter), saved, and the book file compared byte for byte.
set -euo pipefail
source "$(dirname "$0")/e2e-lib.sh"
bin=$1
typer=$2
dir=$(empty_book_folder "$bin")
trap 'rm -rf "$dir"' EXIT

"$dir/pelnova210" &
pid=$!
main=$(wait_window "ＰＥＬＮＯＶＡVer2.10") || fail "no main window"
press "$main" ctrl+Insert
dialog=$(wait_window "リストに登録") || fail "no register dialog"
# Give the new dialog time to put the focus in its first field (slow under the sanitizers).
sleep 1

register() {
    xdotool windowfocus --sync "$dialog"
    sleep 0.3
    "$typer" "$1"
    xdotool key Return
    "$typer" "$2"
    xdotool key Return
    "$typer" "$3"
    xdotool key Return
    sleep 0.2
    xdotool key Return
    box=$(wait_window "登録の確認") || fail "no confirmation for $1"
    press "$box" Return
    sleep 0.3
}
register "山田太郎" "やまだたろう" "03-1234-5678"
register "青木" "あおき" "090-0000-1111"
press "$dialog" Escape
sleep 0.3
press "$main" ctrl+s
box=$(wait_window "保存の確認") || fail "no save confirmation"
press "$box" Return
sleep 0.3
press "$main" ctrl+q
wait_exit $pid || fail "did not end"

expected=$(mktemp)
{
    printf 'PELNOVA210\r\n 100 \r\n 2 \r\n'
    printf '青木\r\nあおき\r\n090-0000-1111\r\n山田太郎\r\nやまだたろう\r\n03-1234-5678\r\n' | iconv -f UTF-8 -t CP932
} >"$expected"
cmp "$dir/pelnova210.dat" "$expected" || {
    od -c "$dir/pelnova210.dat" | head -20
    fail "book differs"
}
rm -f "$expected"
echo "register: all passed"
