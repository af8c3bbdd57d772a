#!/bin/sh
# cross-compile.sh SOURCE_DIR OUTPUT.exe: builds the Win32 desktop layer and its small test
# program with the MinGW-w64 cross compiler. Exits 77 (skipped) when that compiler is missing.
set -eu
cxx=x86_64-w64-mingw32-g++
if ! command -v "$cxx" >/dev/null 2>&1; then
    echo "$cxx not installed: skipped"
    exit 77
fi
src=$1
out=$2
exec "$cxx" -std=c++20 -municode -static -O2 -Wall -Wextra -Wpedantic -Werror -I "$src" \
    "$src"/desktop/win32/*.cpp "$src"/tests/win32/test_win32_desktop.cpp \
    -o "$out" -luser32 -lshell32 -lole32 -luuid
