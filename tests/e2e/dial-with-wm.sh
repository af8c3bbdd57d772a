#!/usr/bin/env bash
# dial-with-wm.sh COMMAND...: runs COMMAND (under with-xvfb.sh) with a window manager on the
# display, so that windows are framed and activated through it rather than focused directly.
# Exits 77 (skipped) when no openbox is installed.
set -euo pipefail
if ! command -v openbox >/dev/null; then
    echo "openbox not installed: skipped"
    exit 77
fi
config=$(mktemp -d)
export XDG_CONFIG_HOME=$config XDG_CACHE_HOME=$config
openbox --sm-disable ${OPENBOX_DEBUG:+--debug} >${OPENBOX_LOG:-/dev/null} 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null; wait $wm 2>/dev/null; rm -rf "$config"' EXIT
# Openbox names itself early and takes windows only after its start-up: a window mapped in
# between is left unmanaged. The client list is set when the start-up is over (within a minute
# on a busy machine).
for _ in $(seq 1200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
        xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
done
PELNOVA_TEST_WM=openbox "$@"
