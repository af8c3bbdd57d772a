#!/usr/bin/env bash
# startup.sh BIN_DIR: the real pelnova210 starts on a "START" book (welcome, then the main
# window), refuses a wrong header, and ends on a missing "OPTION.dat"; closing it writes
# "OPTION.dat".
set -euo pipefail
source "$(dirname "$0")/e2e-lib.sh"
bin=$1

# A new book: the welcome, then the main window; closing writes the settings.
dir=$(make_program_folder "$bin")
printf 'START\r\n 100 \r\n 0 \r\n' >"$dir/pelnova210.dat"
option_lines >"$dir/OPTION.dat"
"$dir/pelnova210" &
pid=$!
box=$(wait_window "ＰＥＬＮＯＶＡVer2.10へようこそ") || fail "no welcome"
press "$box" Return
main=$(wait_window "ＰＥＬＮＯＶＡVer2.10") || fail "no main window"
xdotool windowmove --sync "$main" 150 90 || true
sleep 0.3
press "$main" ctrl+q
wait_exit $pid || fail "did not end on Ctrl+Q"
[ "$exit_code" = 0 ] || fail "exit code $exit_code"
tail -n +3 "$dir/OPTION.dat" | cmp - <(option_lines | tail -n +3) || fail "dialog places changed"
head -n 1 "$dir/OPTION.dat" | grep -qE '^ [0-9]+ '$'\r''$' || fail "main top not in number form"
cmp "$dir/pelnova210.dat" <(printf 'START\r\n 100 \r\n 0 \r\n') || fail "book written without changes"
rm -rf "$dir"

# A wrong header word: its message, then the end, with nothing written.
dir=$(make_program_folder "$bin")
printf 'pelnova210\r\n 100 \r\n 0 \r\n' >"$dir/pelnova210.dat"
option_lines >"$dir/OPTION.dat"
"$dir/pelnova210" &
pid=$!
box=$(wait_window "ファイル読み込みエラー") || fail "no format message"
press "$box" Return
wait_exit $pid || fail "did not end after the format message"
[ "$exit_code" != 0 ] || fail "a failed start ended with 0"
cmp "$dir/OPTION.dat" <(option_lines) || fail "settings written after a failed start"
rm -rf "$dir"

# No settings file: welcome first, then the start-up failure, and no settings file made.
dir=$(make_program_folder "$bin")
printf 'START\r\n 100 \r\n 0 \r\n' >"$dir/pelnova210.dat"
"$dir/pelnova210" &
pid=$!
box=$(wait_window "ＰＥＬＮＯＶＡVer2.10へようこそ") || fail "no welcome"
press "$box" Return
box=$(wait_window "読み込みエラー") || fail "no failure message"
press "$box" Return
wait_exit $pid || fail "did not end"
[ ! -e "$dir/OPTION.dat" ] || fail "settings written after a failed start"
rm -rf "$dir"
echo "startup: all passed"
