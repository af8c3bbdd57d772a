#!/usr/bin/env bash
# sigterm.sh BIN_DIR TYPER: SIGTERM to a running pelnova210 with an unsaved entry brings the
# closing question; Yes saves the book, and the settings are written.
set -euo pipefail
source "$(dirname "$0")/e2e-lib.sh"
bin=$1
typer=$2
dir=$(empty_book_folder "$bin")
trap 'rm -rf "$dir"' EXIT

"$dir/pelnova210" &
pid=$!
main=$(wait_window "ＰＥＬＮＯＶＡVer2.10") || fail "no main window"
register_entry "$main" "$typer" "山田" "やまだ" "03"
kill -TERM $pid
box=$(wait_window "保存の確認") || fail "no closing question after SIGTERM"
press "$box" Return
box=$(wait_new_window "保存の確認" "$box") || fail "no save confirmation"
press "$box" Return
wait_exit $pid || fail "did not end"
[ "$exit_code" = 0 ] || fail "exit code $exit_code"
cmp "$dir/pelnova210.dat" <(printf 'PELNOVA210\r\n 100 \r\n 1 \r\n'; printf '山田\r\nやまだ\r\n03\r\n' | iconv -f UTF-8 -t CP932) ||
    fail "book not saved"
head -n 1 "$dir/OPTION.dat" | grep -qE '^ [0-9]+ '$'\r''$' || fail "settings not written"
echo "sigterm: passed"
