#!/usr/bin/env bash
# Builds the Windows programs on Debian: first, when the cache lacks it, a static cross toolchain
# (ICU and Qt from Debian's own source packages, compiled with Debian's MinGW-w64), then the three
# .exe and the zip.
#
#   scripts/build-windows.sh                 toolchain if needed, programs, zip
#   scripts/build-windows.sh --toolchain     only the toolchain
#   scripts/build-windows.sh --test          also runs the tests under Wine
#   scripts/build-windows.sh --cached        only tells (exit 0 or 1) whether the toolchain is cached
#
# The toolchain lives outside the clone, in $PELNOVA_WIN_CACHE (default /var/cache/pelnova210-win),
# in a folder named after the versions it was built from; a complete one holds a file "complete".
# Build folders: $PELNOVA_WIN_BUILD (default build-win64 in the clone). Jobs: $JOBS (default 12).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-12}
mode=all
case "${1:-}" in
--toolchain) mode=toolchain ;;
--test) mode=test ;;
--cached) mode=cached ;;
"") ;;
*)
    echo "usage: $0 [--toolchain|--test|--cached]" >&2
    exit 2
    ;;
esac

target=x86_64-w64-mingw32
cc=$target-gcc-posix
cxx=$target-g++-posix
for tool in "$cc" "$cxx" dpkg-source python3 cmake ninja; do
    command -v "$tool" >/dev/null || {
        echo "$tool is missing: run scripts/install-deps.sh" >&2
        exit 1
    }
done

# The versions the host has installed are the ones fetched: the cross Qt needs the host's Qt
# tools of the very same version.
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
icu_version=$(dpkg-query -W -f='${Version}' libicu-dev)
gcc_version=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)
recipe=5 # raise when the way the toolchain is built changes
key=$(echo "qt-$qt_version icu-$icu_version gcc-$gcc_version recipe-$recipe" | tr ' +~:' '_...')
cache=${PELNOVA_WIN_CACHE:-/var/cache/pelnova210-win}/$key
export PELNOVA_WIN_TOOLCHAIN=$cache

if [ "$mode" = cached ]; then
    [ -f "$cache/complete" ]
    exit
fi

log() { echo "[$(date +%H:%M:%S)] $*"; }

fetch_sources() { # $1 = work folder; fetches qt6-base and icu source packages into $1/src
    local work=$1 apt=$1/apt
    mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial" "$work/src"
    # Only source lists of our own: the system's apt configuration and lists stay untouched.
    cat >"$apt/sources.list.d/debian-src.sources" <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    local opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt/sources.list.d"
        -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o APT::Sandbox::User=root
        -o Debug::NoLocking=1)
    apt-get "${opts[@]}" -qq update
    (cd "$work/src" && apt-get "${opts[@]}" -qq source "qt6-base=$qt_version" "icu=$icu_version")
}

build_icu() { # $1 = work folder
    local work=$1 src
    src=$(echo "$work"/src/icu-*/source)
    log "ICU host build"
    mkdir -p "$work/icu-host"
    (cd "$work/icu-host" && CC=gcc CXX=g++ "$src/configure" -q --disable-tests --disable-samples --disable-extras \
        --disable-layoutex --disable-icuio >configure.log && make -s -j"$jobs" >make.log 2>&1)
    # Debian's source carries ICU's data as one prebuilt package, not as the sources its data filter
    # works on: cut that package to the items the programs use, the "windows-932" converter and the
    # Japanese collation with what they need, before the cross build packs it into the library.
    local data=$src/data/in/icudt72l.dat full=$work/icu-full/icudt72l.dat
    if [ ! -f "$full" ]; then
        mkdir -p "$work/icu-full"
        cp "$data" "$full"
    fi
    local icupkg=(env LD_LIBRARY_PATH="$work/icu-host/lib" "$work/icu-host/bin/icupkg")
    printf '%s\n' cnvalias.icu ibm-943_P15A-2003.cnv coll/ucadata.icu coll/res_index.res coll/root.res \
        coll/ja.res res_index.res root.res pool.res ja.res ja_JP.res likelySubtags.res metadata.res \
        keyTypeData.res supplementalData.res >"$work/icu-keep.txt"
    "${icupkg[@]}" -l "$full" | grep -vxF -f "$work/icu-keep.txt" >"$work/icu-remove.txt"
    # The package takes its name from the file name, so the cut one is written as icudt72l.dat.
    mkdir -p "$work/icu-data"
    "${icupkg[@]}" -r "$work/icu-remove.txt" "$full" "$work/icu-data/icudt72l.dat"
    cp "$work/icu-data/icudt72l.dat" "$data"
    log "ICU cross build"
    mkdir -p "$work/icu-cross"
    (cd "$work/icu-cross" && CC=$cc CXX=$cxx CFLAGS=-O2 CXXFLAGS="-O2 -std=c++17" \
        "$src/configure" -q --host=$target AR=$target-ar RANLIB=$target-ranlib --with-cross-build="$work/icu-host" \
        --enable-static --disable-shared --with-data-packaging=static --disable-tests \
        --disable-samples --disable-extras --disable-layoutex --disable-icuio --disable-tools \
        --prefix="$cache/icu" >configure.log && make -s -j"$jobs" >make.log 2>&1)
    # For MinGW, ICU's install puts the data library among the programs and without the usual
    # name: put it where the linker looks.
    mkdir -p "$cache/icu/bin" "$cache/icu/lib"
    (cd "$work/icu-cross" && make -s install >install.log 2>&1)
    mv "$cache/icu/bin/sicudt.a" "$cache/icu/lib/libsicudt.a"
}

build_qt() { # $1 = work folder
    local work=$1 src
    src=$(echo "$work"/src/qt6-base-*)
    log "Qt cross build"
    cmake -S "$src" -B "$work/qt-build" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$cache/qt" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_QMAKE_TARGET_MKSPEC=win32-g++ -DBUILD_SHARED_LIBS=OFF -DFEATURE_static_runtime=ON \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF \
        -DFEATURE_opengl=ON -DFEATURE_opengles2=OFF -DFEATURE_vulkan=OFF -DFEATURE_concurrent=OFF \
        -DFEATURE_tabletevent=OFF -DFEATURE_icu=OFF -DFEATURE_freetype=ON -DFEATURE_system_freetype=OFF -DFEATURE_fontconfig=OFF \
        -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF -DFEATURE_sql_sqlite=OFF -DFEATURE_glib=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
        -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF \
        >"$work/qt-configure.log" 2>&1 || {
        tail -40 "$work/qt-configure.log"
        return 1
    }
    cmake --build "$work/qt-build" -j"$jobs" >"$work/qt-build.log" 2>&1 || {
        grep -B2 -A10 -m3 'error' "$work/qt-build.log" | head -60
        return 1
    }
    cmake --install "$work/qt-build" >"$work/qt-install.log" 2>&1
}

stage() { # $1 = work folder, $2 = stage name: runs build_$2 unless an earlier run finished it
    local work=$1 name=$2
    [ -f "$work/$name.done" ] && return 0
    "$name" "$work"
    touch "$work/$name.done"
}

build_toolchain() {
    local work=${PELNOVA_WIN_WORK:-$cache.work}
    log "building the Windows toolchain into $cache (work folder $work)"
    # An interrupted build goes on from the last stage it finished.
    [ -f "$work/fetch_sources.done" ] || rm -rf "$cache" "$work"
    mkdir -p "$cache" "$work"
    stage "$work" fetch_sources
    [ -f "$work/build_icu.done" ] || rm -rf "$work/icu-host" "$work/icu-cross" "$cache/icu"
    stage "$work" build_icu
    # Qt's own build folder stays: run again, CMake and Ninja redo only what has changed.
    [ -f "$work/build_qt.done" ] || rm -rf "$cache/qt"
    stage "$work" build_qt
    echo "$key" >"$cache/complete"
    rm -rf "$work"
    log "toolchain ready"
}

if [ ! -f "$cache/complete" ]; then
    build_toolchain
fi
[ "$mode" = toolchain ] && exit 0

build=${PELNOVA_WIN_BUILD:-$here/build-win64}
host=$build/host-tools

log "host tools"
cmake -S "$here/tools/render-pictures" -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$host" -j"$jobs" >/dev/null

log "Windows programs in $build"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELNOVA_WERROR=ON \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" -DPELNOVA_WIN_TOOLCHAIN="$cache" \
    -DPELNOVA_HOST_TOOLS="$host" >"$build.configure.log" 2>&1 || {
    tail -30 "$build.configure.log"
    exit 1
}
cmake --build "$build" -j"$jobs"

log "zip"
(cd "$build" && cpack -G ZIP >/dev/null)
zip=$build/pelnova210-2.10-win64.zip
unzip -l "$zip"
log "$zip: $(stat -c %s "$zip") bytes"

if [ "$mode" = test ]; then
    log "tests under Wine"
    ctest --test-dir "$build" -j"$jobs" --output-on-failure
fi
