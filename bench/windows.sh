#!/usr/bin/env bash
# windows.sh [BENCHMARK ARGUMENTS...]: the window benchmarks (bench_mainwin, bench_henkou, bench_del)
# twice, on the offscreen platform and on a private Xvfb through the X11 platform, where a window's
# mapping, its pointers and its drawing reach a real X server as they do for a user.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN:-$here/build/bin}
for bench in bench_mainwin bench_henkou bench_del; do
    echo "== $bench, offscreen"
    /usr/bin/env QT_QPA_PLATFORM=offscreen "$bin/$bench" "$@"
    echo "== $bench, under Xvfb"
    "$here"/tests/e2e/with-xvfb.sh /usr/bin/env QT_QPA_PLATFORM=xcb "$bin/$bench" "$@"
done
