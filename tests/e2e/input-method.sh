#!/usr/bin/env bash
# input-method.sh BIN_DIR: Japanese input under Fcitx 5 with Mozc. Romaji typed into the name and
# reading fields of the register and change dialogs arrive as hiragana; the number field takes
# half-width digits. Checked in the saved book. Run under with-xvfb.sh and dial-with-wm.sh.
# Exits 77 (skipped) without the input method's packages or setpriv, or when not run as root:
# Mozc refuses to run as root, so the input method runs as nobody, on a session bus of the
# test's own that admits both users.
set -euo pipefail
source "$(dirname "$0")/e2e-lib.sh"
bin=$1

skip() {
    echo "$*: skipped"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "not run as root"
[ -x /usr/bin/setpriv ] || skip "no setpriv"
[ -x /usr/bin/setsid ] || skip "no setsid"
[ -x /usr/bin/dbus-daemon ] && [ -x /usr/bin/dbus-send ] || skip "no dbus-daemon or dbus-send"
[ -x /usr/bin/dpkg-query ] || skip "no dpkg-query"
for package in fcitx5 fcitx5-mozc fcitx5-frontend-qt6; do
    /usr/bin/dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        skip "$package not installed"
done

work=$(mktemp -d)
chmod 755 "$work"
im_home=$work/im
dir=""
bus=""
im=""
pid=""
cleanup() {
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    # Fcitx leads a process group of its own, with the Mozc server it starts.
    [ -z "$im" ] || kill -- "-$im" 2>/dev/null || true
    [ -z "$bus" ] || kill "$bus" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work" ${dir:+"$dir"}
}
trap cleanup EXIT

# A session bus that root (the program) and nobody (the input method) may both use. It
# activates no services: Fcitx is started here.
cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$work/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
/usr/bin/dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile 2>/dev/null &
bus=$!
for _ in $(seq 600); do
    [ -S "$work/bus" ] && break
    sleep 0.05
done
[ -S "$work/bus" ] || fail "no session bus"
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/bus

# Fcitx starts with the plain keyboard; Mozc is the group's second input method, the one that
# activating switches to.
mkdir -p "$im_home/.config/fcitx5" "$im_home/run"
cat >"$im_home/.config/fcitx5/profile" <<PROFILE
[Groups/0]
Name=Default
Default Layout=us
DefaultIM=mozc

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=mozc
Layout=

[GroupOrder]
0=Default
PROFILE
chown -R nobody:nogroup "$im_home"
chmod 700 "$im_home/run"
/usr/bin/setsid /usr/bin/setpriv --reuid=nobody --regid=nogroup --clear-groups /usr/bin/env -i \
    HOME="$im_home" XDG_CONFIG_HOME="$im_home/.config" XDG_DATA_HOME="$im_home/.local/share" \
    XDG_CACHE_HOME="$im_home/.cache" XDG_RUNTIME_DIR="$im_home/run" LANG=C.UTF-8 \
    DISPLAY="$DISPLAY" DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" \
    /usr/bin/fcitx5 --disable=wayland,waylandim >"$work/fcitx.log" 2>&1 &
im=$!

fcitx_call() {
    /usr/bin/dbus-send --session --print-reply=literal --dest=org.fcitx.Fcitx5 /controller \
        "org.fcitx.Fcitx.Controller1.$1" 2>/dev/null
}
# Mozc is the last addon Fcitx loads; a minute for a busy machine.
for _ in $(seq 600); do
    grep -q 'Loaded addon mozc' "$work/fcitx.log" && fcitx_call State >/dev/null && break
    sleep 0.1
done
fcitx_call State >/dev/null || {
    cat "$work/fcitx.log" >&2
    fail "Fcitx did not start"
}

dir=$(empty_book_folder "$bin")
QT_IM_MODULE=fcitx XMODIFIERS=@im=fcitx "$dir/pelnova210" &
pid=$!
main=$(wait_window "ＰＥＬＮＯＶＡVer2.10") || fail "no main window"

# type_entry ROMAJI ROMAJI DIGITS: types into the focused name field and the two after it. Mozc
# keeps romaji as a preedit that Return commits; the next Return moves on. Fcitx handles keys
# apart from the program: a key typed before the move has reached the program goes to the field
# left (under the sanitizers that takes a while), so the typing waits as a person would.
type_entry() {
    xdotool type --delay 80 "$1"
    sleep 0.3
    xdotool key Return
    sleep 0.3
    xdotool key Return
    sleep 0.5
    xdotool type --delay 80 "$2"
    sleep 0.3
    xdotool key Return
    sleep 0.3
    xdotool key Return
    sleep 0.5
    xdotool type --delay 80 "$3"
    sleep 0.3
    xdotool key Return
    sleep 0.3
}

# commit_and_close DIALOG QUESTION: Return on the commit button, Return on the box titled QUESTION
# (its default button), then the dialog closed.
commit_and_close() {
    local box
    xdotool key Return
    box=$(wait_window "$2") || fail "no $2: the active window is $(xdotool getactivewindow getwindowname)"
    press "$box" Return
    sleep 0.3
    press "$1" Escape
    sleep 0.5
}

# save_and_check EXPECTED: saves, and waits for the book's last entry to read EXPECTED.
save_and_check() {
    local expected=$1 box actual
    press "$main" ctrl+s
    box=$(wait_window "保存の確認") || fail "no save confirmation"
    press "$box" Return
    for _ in $(seq 600); do
        actual=$(iconv -f CP932 -t UTF-8 "$dir/pelnova210.dat" | tr -d '\r' | tail -n 3 | paste -sd '|')
        [ "$actual" = "$expected" ] && return 0
        sleep 0.1
    done
    fail "the book holds $actual, not $expected"
}

press "$main" ctrl+Insert
dialog=$(wait_window "リストに登録") || fail "no register dialog"
sleep 1
xdotool windowfocus --sync "$dialog"
sleep 0.3
type_entry yamada yamada 03-1234-5678
commit_and_close "$dialog" "登録の確認"
save_and_check "やまだ|やまだ|03-1234-5678"

# The change dialog is a new window with an input context of its own, opened while the main
# window's context is still Fcitx's latest.
press "$main" ctrl+h
dialog=$(wait_window "登録内容の変更") || fail "no change dialog"
sleep 1
# Pick the entry, then into the name field (its label's access key) and over its text.
press "$dialog" Down
press "$dialog" alt+n
xdotool key ctrl+a BackSpace
type_entry tanaka tanaka 06-1111-2222
commit_and_close "$dialog" "変更の確認"
save_and_check "たなか|たなか|06-1111-2222"

press "$main" ctrl+q
wait_exit "$pid" || fail "did not end"
echo "input-method: all passed"
