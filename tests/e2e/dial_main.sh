#!/usr/bin/env bash
# dial_main.sh BIN_DIR: the real pelnova210 dials the selected entry through the stand-in dialer
# with real keystrokes: Ctrl+D, Yes, and the dialer's number and name fields hold the entry's
# number and name. Once with the dialer already running, once started by pelnova210.
set -euo pipefail
here=$(dirname "$0")
source "$here/e2e-lib.sh"
bin=$1
dir=$(make_program_folder "$bin")
trap 'pkill -f "$dir/" 2>/dev/null || true; rm -rf "$dir"' EXIT
{
    printf 'PELNOVA210\r\n 100 \r\n 2 \r\n'
    printf '佐藤(営業)%%+^~{}\r\nさとう\r\n03-1111-2222\r\n山田太郎\r\nやまだたろう\r\n090-1234-5678\r\n' |
        iconv -f UTF-8 -t CP932
} >"$dir/pelnova210.dat"
option_lines >"$dir/OPTION.dat"
export PELNOVA_DIALER_NO_HANDOFF=1

# dial ROW NUMBER NAME: selects the list row, dials it and checks what reached the dialer.
dial() {
    local row=$1 number=$2 name=$3 main box
    main=$(wait_window "ＰＥＬＮＯＶＡVer2.10") || fail "no main window"
    xdotool windowfocus --sync "$main"
    # The list's rows are about 13 pixels high, starting below the menu bar.
    xdotool mousemove --window "$main" 250 $((33 + row * 13)) click 1
    sleep 0.3
    press "$main" ctrl+d
    box=$(wait_window "ダイヤルの確認") || fail "no dial question"
    press "$box" Return
    # The keys reach the dialer one by one, and the dialer may first have to start.
    for _ in $(seq 600); do
        if [ "$("$here/dialer-fields.sh" "$PELNOVA_DIALER_REPORT" number 2>/dev/null)" = "$number" ] &&
            [ "$("$here/dialer-fields.sh" "$PELNOVA_DIALER_REPORT" name 2>/dev/null)" = "$name" ]; then
            return 0
        fi
        sleep 0.1
    done
    "$here/dialer-fields.sh" "$PELNOVA_DIALER_REPORT" >&2 || true
    fail "the dialer does not hold $number / $name"
}

# The dialer is already running: nothing is started.
export PELNOVA_DIALER_REPORT="$dir/report-running"
"$dir/pelnova-dialer" &
dialer=$!
wait_window "ﾀﾞｲﾔﾗｰ" >/dev/null || fail "the stand-in dialer did not start"
"$dir/pelnova210" &
pid=$!
dial 1 "090-1234-5678" "山田太郎"
[ "$(pgrep -c -f "$dir/pelnova-dialer")" = 1 ] || fail "a second dialer was started"
kill $dialer
kill $pid
wait $pid 2>/dev/null || true

# No dialer: pelnova210 starts it and types into it.
export PELNOVA_DIALER_REPORT="$dir/report-started"
"$dir/pelnova210" &
pid=$!
dial 0 "03-1111-2222" "佐藤(営業)%+^~{}"
pgrep -f "$dir/pelnova-dialer" >/dev/null || fail "the dialer was not started"
kill $pid
wait $pid 2>/dev/null || true
echo "dial_main: all passed"
