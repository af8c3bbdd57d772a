#!/usr/bin/env bash
# wine-run.sh PREFIX PROGRAM.exe ARGS...: runs a Windows program under Wine as on a Japanese
# Windows (code page 932).
#
# PREFIX is a Wine prefix made once (on first use; tests starting side by side wait for it) and
# then used as a template: each run gets a session of its own, a hard-linked copy of it with its
# own Wine server and its own Xvfb, so that runs side by side never see each other's windows.
# Programs that must meet (a test and the dialer it starts, the steps of an end-to-end script)
# share one session: wine-run.sh --new-session PREFIX makes one and echoes its folder, and runs
# with PELNOVA_WINE_SESSION set to it use it (and the DISPLAY of its caller) instead.
# With PELNOVA_WINE_LOGPIXELS set (120, 144, 192: 125, 150, 200 %), a session of its own has a
# display of that many dots per inch.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
new_session=false
if [ "$1" = --new-session ]; then
    new_session=true
    shift
fi
prefix=$1
shift
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8

if [ ! -f "$prefix/.ready" ]; then
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        if [ ! -f "$prefix/.ready" ]; then
            WINEPREFIX=$prefix DISPLAY= wineboot -i >/dev/null 2>&1 || true
            WINEPREFIX=$prefix wineserver -w
            touch "$prefix/.ready"
        fi
    ) 9>"$prefix.lock"
fi

session_copy() { # a new session folder from the template; echoes it
    local session
    # Beside the template, on the same file system, so that its files can be hard links.
    session=$(mktemp -d "$prefix.session.XXXXXX")
    cp -al "$prefix/." "$session/"
    # The Wine server rewrites the registry in place of the old files; copies keep the template's.
    for reg in "$prefix"/*.reg; do
        cp --remove-destination "$reg" "$session/"
    done
    echo "$session"
}

if $new_session; then
    session_copy
    exit 0
fi

if [ -n "${PELNOVA_WINE_SESSION:-}" ]; then
    export WINEPREFIX=$PELNOVA_WINE_SESSION
    exec wine "$@"
fi

session=$(session_copy)
trap 'WINEPREFIX=$session wineserver -k 2>/dev/null || true; rm -rf "$session"' EXIT
export PELNOVA_WINE_SESSION=$session WINEPREFIX=$session
if [ -n "${PELNOVA_WINE_LOGPIXELS:-}" ]; then
    case $PELNOVA_WINE_LOGPIXELS in
    *[!0-9]*)
        echo "PELNOVA_WINE_LOGPIXELS is not a number" >&2
        exit 2
        ;;
    esac
    # Into the session's copy of the registry before Wine starts: a Wine run of "reg add" would
    # start the session's desktop without the display the program gets.
    awk -v dpi="$PELNOVA_WINE_LOGPIXELS" '
        { print }
        index($0, "[Control Panel\\\\Desktop] ") == 1 { printf "\"LogPixels\"=dword:%08x\n", dpi; done = 1 }
        END { if (!done) exit 1 }' "$session/user.reg" >"$session/user.reg.new"
    mv "$session/user.reg.new" "$session/user.reg"
fi
status=0
"$here/../e2e/with-xvfb.sh" wine "$@" || status=$?
exit $status
