#!/usr/bin/env bash
# two-programs.sh BIN_DIR TYPER: two pelnova210 on one folder. The second to save is told that
# the book was written by another program, and its default answer keeps that book; closing asks
# the same; nothing the first one saved is lost.
set -euo pipefail
source "$(dirname "$0")/e2e-lib.sh"
bin=$1
typer=$2
dir=$(empty_book_folder "$bin")
trap 'rm -rf "$dir"' EXIT

"$dir/pelnova210" &
first=$!
main1=$(wait_window_of $first "ＰＥＬＮＯＶＡVer2.10") || fail "no first main window"
"$dir/pelnova210" &
second=$!
main2=$(wait_window_of $second "ＰＥＬＮＯＶＡVer2.10") || fail "no second main window"

register_entry "$main1" "$typer" "青木" "あおき" "1"
press "$main1" ctrl+s
box=$(wait_window "保存の確認") || fail "no save confirmation"
press "$box" Return
wait_file_holds "$dir/pelnova210.dat" "$(printf '青木' | iconv -f UTF-8 -t CP932)" || fail "first save not written"
saved=$(mktemp)
cp "$dir/pelnova210.dat" "$saved"

# The second saves: asked, and Return (Yes, the default) keeps the first one's book.
register_entry "$main2" "$typer" "山田" "やまだ" "2"
press "$main2" ctrl+s
box=$(wait_window_of $second "保存の確認") || fail "no question on the second save"
press "$box" Return
wait_gone "$box" || fail "the question stayed"
sleep 1
! xdotool search --onlyvisible --name '^保存の確認$' >/dev/null 2>&1 || fail "a box after keeping the book"
cmp "$dir/pelnova210.dat" "$saved" || fail "the first program's book was overwritten"

# Closing: Yes to saving, then the same question; keeping the book keeps the program running.
press "$main2" ctrl+q
box=$(wait_window_of $second "保存の確認") || fail "no closing question"
press "$box" Return
box=$(wait_new_window "保存の確認" "$box") || fail "no question on the closing save"
press "$box" Return
sleep 1
kill -0 $second 2>/dev/null || fail "ended after keeping the other's book"
cmp "$dir/pelnova210.dat" "$saved" || fail "overwritten on closing"

# Closing again, without saving; then the first program, which has nothing to ask.
press "$main2" ctrl+q
box=$(wait_window_of $second "保存の確認") || fail "no closing question"
press "$box" alt+n
wait_exit $second || fail "second did not end"
press "$main1" ctrl+q
wait_exit $first || fail "first did not end"
cmp "$dir/pelnova210.dat" "$saved" || fail "book changed at the end"
rm -f "$saved"
echo "two-programs: passed"
