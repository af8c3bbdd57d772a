#!/usr/bin/env bash
# screenshot.sh [OUT.png]: starts the built pelnova210 under a private Xvfb on a small sample book,
# selects an entry and saves a picture of the main window (for the README).
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs/main-window.png}")
dir=$(mktemp -d)
cp build/bin/pelnova210 "$dir"/
printf 'PELNOVA210\r\n 100 \r\n 4 \r\n' >"$dir/pelnova210.dat"
printf '青木一郎\r\nあおき いちろう\r\n03-3123-4567\r\n佐藤花子\r\nさとうはなこ\r\n090-1234-5678\r\n鈴木健一\r\nすずきけんいち\r\n06-6000-1111\r\n山田太郎\r\nやまだたろう\r\n045-987-6543\r\n' |
    iconv -f UTF-8 -t CP932 >>"$dir/pelnova210.dat"
cp resources/data/OPTION.dat "$dir"/
tests/e2e/with-xvfb.sh bash -c '
    source tests/e2e/e2e-lib.sh
    "$1/pelnova210" & pid=$!
    main=$(wait_window "ＰＥＬＮＯＶＡVer2.10")
    sleep 0.5
    geometry=$(xwininfo -id "$main" | awk "/Absolute upper-left X/{x=\$4} /Absolute upper-left Y/{y=\$4} /Width/{w=\$2} /Height/{h=\$2} END{print w\"x\"h\"+\"x\"+\"y}")
    xdotool mousemove --window "$main" 200 50 click 1
    sleep 0.5
    import -window root -crop "$geometry" +repage "$2"
    kill $pid' _ "$dir" "$out"
rm -rf "$dir"
echo "$out"
