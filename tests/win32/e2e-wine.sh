#!/usr/bin/env bash
# e2e-wine.sh BIN_DIR WINEPREFIX WIN_TYPE: the Windows programs under Wine, as on a Japanese
# Windows (code page 932), driven by keystrokes on the display that with-xvfb.sh has set:
# a "START" book (welcome, then the main window); registering by keystrokes and saving, then
# the book's bytes; a wrong header (its message, nothing written); PELCONV210 on a 2.00 book.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/e2e-lib.sh"
bin=$1
prefix=$2
typer=$3
run() { "$here/wine-run.sh" "$prefix" "$@"; }
# Japanese text goes in as Unicode keystrokes through the Win32 layer, into the window titled $1.
type_into() { run "$typer" "$1" "$2" || fail "could not type into $1"; }
# Keys through the X server into the window titled $1, which Windows has first brought to the
# front (focusing a Wine window from outside does not always make it Windows' active one).
keys() {
    local title=$1
    shift
    type_into "$title" ""
    xdotool key --delay 60 "$@"
}
sjis() { iconv -f UTF-8 -t CP932; }

folder() { # a new program folder with the given book; echoes its path
    local dir
    dir=$(mktemp -d)
    cp "$bin"/pelnova210.exe "$bin"/PELNOVA210HELP.hlp "$dir"/
    printf "$1" | sjis >"$dir/pelnova210.dat"
    option_lines >"$dir/OPTION.dat"
    echo "$dir"
}

# One Wine session for all the programs of this script, on the display with-xvfb.sh has set.
PELNOVA_WINE_SESSION=$("$here/wine-run.sh" --new-session "$prefix")
export PELNOVA_WINE_SESSION
trap 'WINEPREFIX=$PELNOVA_WINE_SESSION wineserver -k 2>/dev/null || true; rm -rf "$PELNOVA_WINE_SESSION"' EXIT
run cmd /c exit 0 >/dev/null 2>&1 || true

# A new book: the welcome, then the main window; Ctrl+Q ends it without touching the book.
dir=$(folder 'START\r\n 100 \r\n 0 \r\n')
run "$dir/pelnova210.exe" &
pid=$!
box=$(wait_window "ＰＥＬＮＯＶＡVer2.10へようこそ" 60) || fail "no welcome"
keys "ＰＥＬＮＯＶＡVer2.10へようこそ" Return
main=$(wait_window "ＰＥＬＮＯＶＡVer2.10" 30) || fail "no main window"
keys "ＰＥＬＮＯＶＡVer2.10" ctrl+q
wait_exit $pid 30 || fail "did not end on Ctrl+Q"
[ "$exit_code" = 0 ] || fail "exit code $exit_code"
cmp "$dir/pelnova210.dat" <(printf 'START\r\n 100 \r\n 0 \r\n') || fail "book written without changes"
head -n 1 "$dir/OPTION.dat" | grep -qE '^ [0-9]+ '$'\r''$' || fail "settings not written on exit"
rm -rf "$dir"
echo "start on a START book: passed"

# Two entries registered by keystrokes, saved, and the bytes compared.
dir=$(folder 'PELNOVA210\r\n 100 \r\n 0 \r\n')
run "$dir/pelnova210.exe" &
pid=$!
main=$(wait_window "ＰＥＬＮＯＶＡVer2.10" 60) || fail "no main window"
keys "ＰＥＬＮＯＶＡVer2.10" ctrl+Insert
dialog=$(wait_window "リストに登録" 30) || fail "no register dialog"
sleep 1
register() {
    type_into "リストに登録" "$1"
    keys "リストに登録" Return
    type_into "リストに登録" "$2"
    keys "リストに登録" Return
    type_into "リストに登録" "$3"
    keys "リストに登録" Return
    sleep 0.3
    keys "リストに登録" Return
    box=$(wait_window "登録の確認" 30) || fail "no confirmation for $1"
    keys "登録の確認" Return
    sleep 0.5
}
register "山田太郎" "やまだたろう" "03-1234-5678"
register "青木" "あおき" "090-0000-1111"
keys "リストに登録" Escape
sleep 0.5
keys "ＰＥＬＮＯＶＡVer2.10" ctrl+s
box=$(wait_window "保存の確認" 30) || fail "no save confirmation"
keys "保存の確認" Return
sleep 0.5
keys "ＰＥＬＮＯＶＡVer2.10" ctrl+q
wait_exit $pid 30 || fail "did not end"
cmp "$dir/pelnova210.dat" <(printf 'PELNOVA210\r\n 100 \r\n 2 \r\n青木\r\nあおき\r\n090-0000-1111\r\n山田太郎\r\nやまだたろう\r\n03-1234-5678\r\n' | sjis) || {
    od -c "$dir/pelnova210.dat" | head -20
    fail "book differs"
}
rm -rf "$dir"
echo "register by keystrokes and save: passed"

# A wrong header word: its message, the end, and nothing written.
dir=$(folder 'pelnova210\r\n 100 \r\n 0 \r\n')
cp "$dir/OPTION.dat" "$dir/OPTION.before"
run "$dir/pelnova210.exe" &
pid=$!
box=$(wait_window "ファイル読み込みエラー" 60) || fail "no format message"
keys "ファイル読み込みエラー" Return
wait_exit $pid 30 || fail "did not end after the format message"
[ "$exit_code" != 0 ] || fail "a failed start ended with 0"
cmp "$dir/OPTION.dat" "$dir/OPTION.before" || fail "settings written after a failed start"
cmp "$dir/pelnova210.dat" <(printf 'pelnova210\r\n 100 \r\n 0 \r\n') || fail "book written after a failed start"
rm -rf "$dir"
echo "wrong header: passed"

# PELCONV210 on a version 2.00 book through the native file dialogs: the old header replaced by
# "START", a 70-character name cut to 64.
dir=$(mktemp -d)
cp "$bin"/pelconv210.exe "$dir"/
long=$(printf 'あ%.0s' $(seq 70))
cut=$(printf 'あ%.0s' $(seq 64))
printf 'PELNOVA200\r\n 100 \r\n 2 \r\n%s\r\nあ\r\n01\r\n青木\r\nあおき\r\n090-0000-1111\r\n' "$long" | sjis >"$dir/pelnova200.dat"
winpath() { run winepath -w "$1" 2>/dev/null | tr -d '\r'; }
run "$dir/pelconv210.exe" &
pid=$!
form=$(wait_window "データーファイル変換" 60) || fail "no converter window"
keys "データーファイル変換" alt+b
open=$(wait_window "Ver2.00のデーターファイル（pelnova200.dat）の選択" 30) || fail "no open dialog"
sleep 1
type_into "Ver2.00のデーターファイル（pelnova200.dat）の選択" "$(winpath "$dir/pelnova200.dat")"
keys "Ver2.00のデーターファイル（pelnova200.dat）の選択" Return
sleep 1
keys "データーファイル変換" alt+h
save=$(wait_window "ＰＥＬＮＯＶＡVer2.10データーファイルに変換" 30) || fail "no save dialog"
sleep 1
keys "ＰＥＬＮＯＶＡVer2.10データーファイルに変換" ctrl+a
type_into "ＰＥＬＮＯＶＡVer2.10データーファイルに変換" "$(winpath "$dir")\\pelnova210.dat"
keys "ＰＥＬＮＯＶＡVer2.10データーファイルに変換" Return
box=$(wait_window "変換完了の確認" 30) || fail "no end message"
keys "変換完了の確認" Return
wait_exit $pid 30 || fail "converter did not end"
cmp "$dir/pelnova210.dat" <(printf 'START\r\n 100 \r\n 2 \r\n%s\r\nあ\r\n01\r\n青木\r\nあおき\r\n090-0000-1111\r\n' "$cut" | sjis) || {
    od -c "$dir/pelnova210.dat" | head
    fail "converted book differs"
}
rm -rf "$dir"
echo "PELCONV210 converts a 2.00 book: passed"
echo "e2e under Wine: all passed"
