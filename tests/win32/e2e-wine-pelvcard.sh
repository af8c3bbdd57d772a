#!/usr/bin/env bash
# e2e-wine-pelvcard.sh BIN_DIR WINEPREFIX WIN_TYPE DATA_DIR LINUX_PELVCARD: PELVCARD under Wine, as
# on a Japanese Windows, against the Linux program on the same files. A 2.1 Shift_JIS file and a
# 3.0 file (readings from the cards and from the dictionary) are imported into a book and the book
# exported as 2.1 and as 3.0, once from cmd.exe and once through the window by keystrokes; every
# file must be byte for byte the Linux program's. From cmd.exe also: the exit status, the
# output on a console (a pseudo terminal) in Japanese whatever the console's code page, and the
# README's import into the empty book of a folder as the zip unpacks it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/e2e-lib.sh"
bin=$1
prefix=$2
typer=$3
data=$4
linux=$5
[ -x "$linux" ] || {
    echo "SKIP   : no Linux pelvcard at $linux to compare with (build the Linux programs first)"
    exit 0
}
run() { "$here/wine-run.sh" "$prefix" "$@"; }
type_into() { run "$typer" "$1" "$2" || fail "could not type into $1"; }
keys() {
    local title=$1
    shift
    type_into "$title" ""
    xdotool key --delay 60 "$@"
}
decoded() { iconv -f CP932 -t UTF-8 "$1"; }

work=$(mktemp -d)
PELNOVA_WINE_SESSION=$("$here/wine-run.sh" --new-session "$prefix")
export PELNOVA_WINE_SESSION
trap 'WINEPREFIX=$PELNOVA_WINE_SESSION wineserver -k 2>/dev/null || true; rm -rf "$PELNOVA_WINE_SESSION" "$work"' EXIT
run cmd /c exit 0 >/dev/null 2>&1 || true

# The Linux program's files, the expected ones.
mkdir "$work/linux"
cp "$data/vcard/dictionary21_sjis.vcf" "$data/vcard/dictionary30.vcf" "$work/linux/"
(
    cd "$work/linux"
    "$linux" --import dictionary21_sjis.vcf first.dat >first.out
    "$linux" --import dictionary30.vcf --into first.dat book.dat >book.out
    "$linux" --export book.dat cards21.vcf --v21 >cards21.out
    "$linux" --export book.dat cards30.vcf >cards30.out
) || fail "the Linux program failed"
# The README's first command, in a folder as the zip unpacks it: the empty book there is added to.
shipped=$data/../../resources/data/pelnova210.dat
mkdir "$work/linux/readme"
cp "$shipped" "$data/vcard/dictionary21_sjis.vcf" "$work/linux/readme/"
(cd "$work/linux/readme" && "$linux" --import dictionary21_sjis.vcf pelnova210.dat >readme.out) ||
    fail "the Linux program did not add to the empty book"
decoded "$work/linux/book.dat" | grep -x "やまだたろう"$'\r' >/dev/null || fail "no reading from the dictionary for 山田太郎"
decoded "$work/linux/book.dat" | grep -x "しょうじ"$'\r' >/dev/null || fail "no reading from the dictionary for 東海林"
decoded "$work/linux/book.dat" | grep -x "たかはしいちろう"$'\r' >/dev/null || fail "no reading from the card for 髙橋一郎"

# A program folder as the zip unpacks: both programs and the dictionary beside them.
folder() {
    local dir=$work/$1
    mkdir "$dir"
    cp "$bin/pelvcard.exe" "$bin/pelvcard.com" "$dir/"
    cp -r "$bin/dic" "$dir/"
    cp "$data/vcard/dictionary21_sjis.vcf" "$data/vcard/dictionary30.vcf" "$dir/"
    echo "$dir"
}

# cmd.exe finds pelvcard.com for "pelvcard", waits for it and passes its exit status on; its
# output into a pipe is the Linux program's, byte for byte. Wine's cmd.exe waits for window
# programs too, Windows' does not: that the program is a console one is read from its header.
dir=$(folder cmd)
x86_64-w64-mingw32-objdump -p "$dir/pelvcard.com" | grep '^Subsystem.*(Windows CUI)' >/dev/null ||
    fail "pelvcard.com is not a console program"
x86_64-w64-mingw32-objdump -p "$dir/pelvcard.exe" | grep '^Subsystem.*(Windows GUI)' >/dev/null ||
    fail "pelvcard.exe is not a window program"
cd "$dir"
run cmd /c pelvcard --import dictionary21_sjis.vcf first.dat >first.out || fail "import of 2.1 failed"
run cmd /c pelvcard --import dictionary30.vcf --into first.dat book.dat >book.out || fail "import of 3.0 failed"
run cmd /c pelvcard --export book.dat cards21.vcf --v21 >cards21.out || fail "export as 2.1 failed"
run cmd /c pelvcard --export book.dat cards30.vcf >cards30.out || fail "export as 3.0 failed"
for f in first.dat book.dat cards21.vcf cards30.vcf first.out book.out cards21.out cards30.out; do
    cmp "$work/linux/$f" "$f" || {
        diff <(od -c "$work/linux/$f") <(od -c "$f") | head -20
        fail "$f from cmd.exe differs from Linux's"
    }
done
readme=$(folder readme)
cp "$shipped" "$readme/"
(cd "$readme" && run cmd /c pelvcard --import dictionary21_sjis.vcf pelnova210.dat >readme.out) ||
    fail "the README's import into the unzipped folder's book failed"
for f in pelnova210.dat readme.out; do
    cmp "$work/linux/readme/$f" "$readme/$f" || fail "$f of the README's import differs from Linux's"
done
status=0
run cmd /c pelvcard --export book.dat >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "wrong arguments through cmd.exe: exit status $status, not 2"
# On a console the text is the console's own characters: Wine turns them into the terminal's
# UTF-8, where UTF-8 bytes written as such would have been taken for code page 932.
script -qec "$here/wine-run.sh $prefix cmd /c pelvcard --help" /dev/null >console.out || fail "--help on a console failed"
grep -q "データーファイルをvCardに書き出します" console.out || {
    od -c console.out | head
    fail "the console does not show the usage in Japanese"
}
cd "$work"
echo "PELVCARD from cmd.exe: passed"

# The window: the same imports and exports through its native file dialogs.
dir=$(folder window)
winpath() { run winepath -w "$1" 2>/dev/null | tr -d '\r'; }
# A key that opens a dialog of the window, pressed again when a busy machine lost it.
opens() { # $1 = the window's key, $2 = the dialog's title
    for _ in 1 2 3; do
        keys "vCard変換" "$1"
        wait_window "$2" 20 >/dev/null 2>&1 && return 0
    done
    fail "no dialog $2"
}
choose() { # $1 = the window's key, $2 = the dialog's title, $3 = the file
    opens "$1" "$2"
    sleep 1
    keys "$2" ctrl+a
    type_into "$2" "$(winpath "$3")"
    keys "$2" Return
    sleep 0.5
}
toggle() { # the key of a radio button or check box, one at a time so that none is lost
    keys "vCard変換" "$1"
    sleep 0.5
}
converted() {
    wait_window "変換完了の確認" 60 >/dev/null || fail "no end message after $1"
    keys "変換完了の確認" Return
    sleep 0.5
}
run "$dir/pelvcard.exe" &
pid=$!
wait_window "vCard変換" 60 >/dev/null || fail "no PELVCARD window"
toggle alt+i
choose alt+b "取り込むvCardファイルの選択" "$dir/dictionary21_sjis.vcf"
choose alt+h "ＰＥＬＮＯＶＡVer2.10データーファイルに変換" "$dir/first.dat"
converted "the import of 2.1"
choose alt+b "取り込むvCardファイルの選択" "$dir/dictionary30.vcf"
toggle alt+a
choose alt+r "追加先のデーターファイルの選択" "$dir/first.dat"
choose alt+h "ＰＥＬＮＯＶＡVer2.10データーファイルに変換" "$dir/book.dat"
converted "the import of 3.0"
toggle alt+e
choose alt+b "書き出すデーターファイルの選択" "$dir/book.dat"
choose alt+h "vCardファイルに書き出す" "$dir/cards30.vcf"
converted "the export as 3.0"
toggle alt+k
choose alt+h "vCardファイルに書き出す" "$dir/cards21.vcf"
converted "the export as 2.1"
keys "vCard変換" alt+F4
wait_exit $pid 30 || fail "the window did not close"
[ "$exit_code" = 0 ] || fail "the window ended with $exit_code"
for f in first.dat book.dat cards21.vcf cards30.vcf; do
    cmp "$work/linux/$f" "$dir/$f" || {
        diff <(od -c "$work/linux/$f") <(od -c "$dir/$f") | head -20
        fail "$f from the window differs from Linux's"
    }
done
echo "PELVCARD's window: passed"
echo "PELVCARD under Wine: all passed"
