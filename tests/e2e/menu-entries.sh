#!/usr/bin/env bash
# menu-entries.sh BUILD_DIR: `cmake --install` into a new folder makes a menu entry for PELNOVA210
# and one for PELVCARD; each names the installed program, its folder and the icon, and the program
# its Exec line starts opens its window (with an icon) from another working folder.
set -euo pipefail
source "$(dirname "$0")/e2e-lib.sh"
build=$1
export LANG=C.UTF-8 LC_ALL=C.UTF-8

top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
prefix="$top/電話帳 pelnova"
cmake --install "$build" --prefix "$prefix" >"$top/install.log" || fail "install failed: $(cat "$top/install.log")"

# The value of KEY in a desktop entry, quotes around the whole value taken off.
entry() {
    local value
    value=$(sed -n "s/^$2=//p" "$1" | head -n 1)
    value=${value#\"}
    echo "${value%\"}"
}

declare -A titles=([pelnova210]="ＰＥＬＮＯＶＡVer2.10" [pelvcard]="vCard変換")
for program in pelnova210 pelvcard; do
    desktop="$prefix/$program.desktop"
    [ -f "$desktop" ] || fail "no $program.desktop"
    [ "$(entry "$desktop" Type)" = Application ] || fail "$program.desktop: not an application"
    [ -n "$(entry "$desktop" 'Name\[ja\]')" ] || fail "$program.desktop: no Japanese name"
    exec_path=$(entry "$desktop" Exec)
    [ "$exec_path" = "$prefix/$program" ] || fail "$program.desktop starts $exec_path"
    [ -x "$exec_path" ] || fail "$program.desktop: $exec_path is not a program"
    [ "$(entry "$desktop" Path)" = "$prefix" ] || fail "$program.desktop: working folder"
    [ -f "$(entry "$desktop" Icon)" ] || fail "$program.desktop: no icon file"
done

# PELVCARD as the menu starts it, from the home folder, not its own.
cd "$top"
"$(entry "$prefix/pelvcard.desktop" Exec)" &
pid=$!
window=$(wait_window "${titles[pelvcard]}") || fail "PELVCARD opened no window"
# The window may be mapped a moment before its icon is set: wait for it as for the window. grep
# reads all of xprop's output (with -q it would stop early, and xprop's broken pipe fail the test).
icon=no
for _ in $(seq 600); do
    if xprop -id "$window" _NET_WM_ICON 2>/dev/null | grep 'Icon (32 x 32)' >/dev/null; then
        icon=yes
        break
    fi
    sleep 0.1
done
[ "$icon" = yes ] || fail "PELVCARD's window has no icon"
kill "$pid"
wait "$pid" 2>/dev/null || true
echo "menu-entries: passed"
