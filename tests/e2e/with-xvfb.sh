#!/usr/bin/env bash
# with-xvfb.sh COMMAND...: runs COMMAND with DISPLAY set to a new Xvfb server of its own
# (1024 x 768), which is stopped afterwards. Xvfb picks a free display number itself, so
# tests may run in parallel. The server is not reset when its last client leaves: a reset
# refuses the next program's connection while it lasts.
set -euo pipefail
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -f "$fifo"' EXIT
read -r -t 60 display <"$fifo"
export DISPLAY=":$display"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
# Under the sanitizers, the one-time allocations of the X and D-Bus libraries are not ours.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(cd "$(dirname "$0")/.." && pwd)/lsan.supp:print_suppressions=0}
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"
"$@"
