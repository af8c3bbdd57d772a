#!/usr/bin/env bash
# modal-focus.sh BIN_DIR TYPER: under a window manager, a click (or a double-click on a command
# image) on the main window while the register dialog, or a message box above it, is open gives
# the keyboard back to the topmost of them: what the user types next reaches the dialog, and the
# entry typed that way is registered and saved. The help viewer keeps the keyboard it was given.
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
sleep 1

# The main window's status line and its exit image, both left of the dialog's saved place.
click_main() {
    xdotool mousemove --window "$main" 60 200 click 1
    sleep 0.5
}
double_click_exit_image() {
    xdotool mousemove --window "$main" 18 150 click --repeat 2 --delay 80 1
    sleep 0.5
}
# expect_active WINDOW WHAT: the window has the keyboard within 20 seconds (a busy machine is slow).
expect_active() {
    local active=
    for _ in $(seq 200); do
        active=$(xdotool getactivewindow 2>/dev/null || true)
        [ "$active" = "$1" ] && return 0
        sleep 0.1
    done
    fail "$2: window $active is active instead of $1 ($(xdotool getwindowname "$active" 2>/dev/null || true))"
}

expect_active "$dialog" "the new dialog"
click_main
expect_active "$dialog" "after a click on the main window"
"$typer" "山田太郎"
xdotool key Return
double_click_exit_image
expect_active "$dialog" "after a double-click on a command image"
"$typer" "やまだたろう"
xdotool key Return
click_main
"$typer" "03-1234-5678"
xdotool key Return
sleep 0.2
xdotool key Return
box=$(wait_window "登録の確認") || fail "no confirmation: the typed text was lost"
sleep 0.3
click_main
expect_active "$box" "after a click on the main window under a message box"
xdotool key Return
sleep 0.5
expect_active "$dialog" "once the message box is answered"

# The help viewer, opened from the dialog, is not pulled from.
if [ -f "$dir/PELNOVA210HELP.hlp" ]; then
    xdotool key F1
    help=$(wait_window "PELNOVA210 ヘルプ") || fail "no help viewer"
    sleep 0.5
    xdotool mousemove --window "$help" 20 20 click 1
    sleep 0.5
    expect_active "$help" "a click on the help viewer"
    sleep 0.5
    expect_active "$help" "the help viewer a moment later"
    xdotool key Escape
    sleep 0.3
    xdotool windowactivate --sync "$dialog" 2>/dev/null || true
fi

click_main
expect_active "$dialog" "before closing the dialog"
xdotool key Escape
sleep 0.5
save_and_quit "$main" $pid

expected=$(mktemp)
{
    printf 'PELNOVA210\r\n 100 \r\n 1 \r\n'
    printf '山田太郎\r\nやまだたろう\r\n03-1234-5678\r\n' | iconv -f UTF-8 -t CP932
} >"$expected"
cmp "$dir/pelnova210.dat" "$expected" || {
    od -c "$dir/pelnova210.dat" | head -20
    rm -f "$expected"
    fail "book differs"
}
rm -f "$expected"
echo "modal-focus: all passed"
