#!/usr/bin/env bash
# Builds the Windows programs on Debian: first, when the cache lacks them, the stages of a static
# cross toolchain (ICU, Qt, MeCab and libphonenumber from Debian's own source packages, compiled with Debian's
# MinGW-w64), then the programs and the zip.
#
#   scripts/build-windows.sh                 toolchain if needed, programs, zip
#   scripts/build-windows.sh --toolchain     only the toolchain
#   scripts/build-windows.sh --test          also runs the tests under Wine
#   scripts/build-windows.sh --cached        only tells (exit 0 or 1) whether the toolchain is cached
#
# The cache lives outside the clone, in $PELNOVA_WIN_CACHE (default /var/cache/pelnova210-win).
# Each stage has a folder <stage>-<hash> there, the hash taken over the stage's recipe: its
# function below, the versions and files it builds from, and the hashes of the stages it uses.
# Changing one stage rebuilds that stage and those built on it, nothing else; a finished stage
# holds a file "complete". The toolchain the project is given, toolchain-<hash>, only links to
# the stages. Runs take turns on the cache (flock on its file "lock").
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
for tool in "$cc" "$cxx" dpkg-source patch python3 cmake ninja flock sha256sum protoc; do
    command -v "$tool" >/dev/null || {
        echo "$tool is missing: run scripts/install-deps.sh" >&2
        exit 1
    }
done

# The versions the host has installed are the ones fetched: the cross Qt needs the host's Qt
# tools of the very same version. The sources come from the suite the host runs.
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
icu_version=$(dpkg-query -W -f='${Version}' libicu-dev)
mecab_version=$(dpkg-query -W -f='${source:Version}' libmecab-dev)
absl_version=$(dpkg-query -W -f='${source:Version}' libabsl-dev)
protobuf_version=$(dpkg-query -W -f='${source:Version}' libprotobuf-dev)
phonenumber_version=$(dpkg-query -W -f='${source:Version}' libphonenumber-dev)
protoc_version=$(dpkg-query -W -f='${Version}' protobuf-compiler)
gcc_version=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)
host_gcc_version=$(dpkg-query -W -f='${Version}' g++)
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
[ -n "$suite" ] || {
    echo "/etc/os-release names no VERSION_CODENAME" >&2
    exit 1
}
root=${PELNOVA_WIN_CACHE:-/var/cache/pelnova210-win}

log() { echo "[$(date +%H:%M:%S)] $*"; }

# The items of ICU's data the programs use: the "windows-932" converter, the Japanese collation,
# and Japanese line breaking with phrases (ja@lw=phrase: its rules, the CJ dictionary and the
# NFKC data its dictionary engine normalizes with).
icu_keep=(cnvalias.icu ibm-943_P15A-2003.cnv coll/ucadata.icu coll/res_index.res coll/root.res
    coll/ja.res res_index.res root.res pool.res ja.res ja_JP.res likelySubtags.res metadata.res
    keyTypeData.res supplementalData.res brkitr/res_index.res brkitr/root.res brkitr/ja.res
    brkitr/line.brk brkitr/line_cj.brk brkitr/line_normal.brk brkitr/line_normal_cj.brk
    brkitr/line_loose.brk brkitr/line_loose_cj.brk brkitr/line_phrase_cj.brk
    brkitr/line_normal_phrase_cj.brk brkitr/line_loose_phrase_cj.brk brkitr/cjdict.dict nfkc.nrm)

fetch_source() { # $1 = work folder, $2 = source package=version; unpacks into $1/src
    local work=$1 apt=$1/apt
    [ -d "$work/src" ] && return 0
    rm -rf "$apt" "$work/src.part"
    mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial" "$work/src.part"
    # Only source lists of our own: the system's apt configuration and lists stay untouched.
    cat >"$apt/sources.list.d/debian-src.sources" <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suite $suite-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: $suite-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    local opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt/sources.list.d"
        -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o APT::Sandbox::User=root
        -o Debug::NoLocking=1)
    apt-get "${opts[@]}" -qq update
    (cd "$work/src.part" && apt-get "${opts[@]}" -qq source "$2")
    mv "$work/src.part" "$work/src"
}

# Stage icu-host: ICU's source and a build of it for the host, whose tools (icupkg, genccode)
# the other ICU stages run.
build_icu_host() { # $1 = stage folder, $2 = work folder (unused)
    local out=$1 src
    fetch_source "$out" "icu=$icu_version"
    src=$(echo "$out"/src/icu-*/source)
    mkdir -p "$out/build"
    cd "$out/build"
    CC=gcc CXX=g++ "$src/configure" -q --disable-tests --disable-samples --disable-extras \
        --disable-layoutex --disable-icuio
    make -s -j"$jobs"
}

# Stage icu: the static ICU libraries for Windows, without their data (stage icu-data).
build_icu() { # $1 = stage folder, $2 = work folder
    local out=$1 work=$2 host=$root/icu-host-$icu_host_hash src
    src=$(echo "$host"/src/icu-*/source)
    cd "$work"
    CC=$cc CXX=$cxx CFLAGS=-O2 CXXFLAGS="-O2 -std=c++17" \
        "$src/configure" -q --host=$target AR=$target-ar RANLIB=$target-ranlib --with-cross-build="$host/build" \
        --enable-static --disable-shared --with-data-packaging=static --disable-tests \
        --disable-samples --disable-extras --disable-layoutex --disable-icuio --disable-tools \
        --prefix="$out"
    make -s -j"$jobs"
    mkdir -p "$out/bin" "$out/lib"
    make -s install
    # The data library comes from stage icu-data.
    rm -f "$out/bin/sicudt.a" "$out/lib/libsicudt.a"
}

# Stage icu-data: ICU's data cut to the items the programs use, as the static library libsicudt.a.
# Debian's source carries the data as one prebuilt package, not as the sources ICU's data filter
# works on, so the package itself is cut.
build_icu_data() { # $1 = stage folder, $2 = work folder
    local out=$1 work=$2 host=$root/icu-host-$icu_host_hash full
    full=$(echo "$host"/src/icu-*/source/data/in/icudt*l.dat)
    local name
    name=$(basename "$full" l.dat) # icudt72
    local tools=(env LD_LIBRARY_PATH="$host/build/lib")
    printf '%s\n' "${icu_keep[@]}" >"$work/keep.txt"
    "${tools[@]}" "$host/build/bin/icupkg" -l "$full" >"$work/all.txt"
    local missing
    missing=$(grep -vxF -f "$work/all.txt" "$work/keep.txt" || true)
    [ -z "$missing" ] || {
        echo "not in ICU's data: $missing"
        return 1
    }
    grep -vxF -f "$work/keep.txt" "$work/all.txt" >"$work/remove.txt"
    # The package takes its name from the file name, so the cut one keeps the full one's name.
    # The break kinds the programs never make (characters, words, sentences, titles, and the
    # dictionaries of South-East Asian scripts) stay named in brkitr/root.res though removed.
    mkdir -p "$out/share"
    "${tools[@]}" "$host/build/bin/icupkg" --ignore-deps -r "$work/remove.txt" "$full" "$out/share/$(basename "$full")"
    # genccode names the C data after the file: icudt72.dat gives icudt72_dat, the symbol ICU wants.
    cp "$out/share/$(basename "$full")" "$work/$name.dat"
    "${tools[@]}" "$host/build/bin/genccode" -d "$work" "$work/$name.dat"
    $cc -c -O0 -DU_STATIC_IMPLEMENTATION -I"$(dirname "$full")/../../common" -o "$work/data.o" "$work"/*.c
    mkdir -p "$out/lib"
    $target-ar rcs "$out/lib/libsicudt.a" "$work/data.o"
    $target-nm "$out/lib/libsicudt.a" | grep -qw "${name}_dat" || {
        echo "libsicudt.a lacks ${name}_dat"
        return 1
    }
    "${tools[@]}" "$host/build/bin/icupkg" --ignore-deps -l "$out/share/$(basename "$full")"
}

# Stage qt: Qt's base module for Windows, static, with the host's Qt tools. Qt Network takes
# Windows' own TLS (schannel): no OpenSSL to cross-build and ship.
build_qt() { # $1 = stage folder, $2 = work folder
    local out=$1 work=$2 src
    fetch_source "$work" "qt6-base=$qt_version"
    src=$(echo "$work"/src/qt6-base-*)
    # Qt's build folder stays in the work folder: after a failure, CMake and Ninja redo only
    # what has not been built.
    cmake -S "$src" -B "$work/build" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$out" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_QMAKE_TARGET_MKSPEC=win32-g++ -DBUILD_SHARED_LIBS=OFF -DFEATURE_static_runtime=ON \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_network=ON -DFEATURE_schannel=ON -DFEATURE_openssl=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF \
        -DFEATURE_opengl=ON -DFEATURE_opengles2=OFF -DFEATURE_vulkan=OFF -DFEATURE_concurrent=OFF \
        -DFEATURE_tabletevent=OFF -DFEATURE_icu=OFF -DFEATURE_freetype=ON -DFEATURE_system_freetype=OFF -DFEATURE_fontconfig=OFF \
        -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF -DFEATURE_sql_sqlite=OFF -DFEATURE_glib=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
        -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
    cmake --build "$work/build" -j"$jobs"
    cmake --install "$work/build"
}

# Stage mecab: MeCab's library for Windows, static, with its header and licence. The mirror serves
# mecab's .dsc and original tarball but not its Debian patches, so the build is of the original
# tarball (checked against the .dsc) with a patch of ours: MECAB_STATIC drops the DLL import
# declarations and gives a static library the error buffer that the DLL's entry point would set
# up. No iconv and no mmap: MeCab uses the Windows calls. Only the library's sources are built.
build_mecab() { # $1 = stage folder, $2 = work folder
    local out=$1 work=$2 src
    # fetch_source's apt-get, for this stage only: the source fetched without its Debian part.
    apt-get() {
        [ "${*: -2:1}" = source ] || {
            command apt-get "$@"
            return
        }
        command apt-get "${@:1:$#-1}" --download-only "${@: -1}" || true
        local orig
        orig=$(awk '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 } on && $3 ~ /\.orig\.tar\./ { print $3 }' ./*.dsc)
        awk '/^Checksums-Sha256:/ { on = 1; next } /^[^ ]/ { on = 0 } on { print $1 "  " $3 }' ./*.dsc |
            grep -F "$orig" | sha256sum -c --quiet
        tar xzf "$orig"
    }
    fetch_source "$work" "mecab=$mecab_version"
    src=$(echo "$work"/src/mecab-*/src)
    patch -d "$src/.." -p1 --quiet <"$here/scripts/windows/mecab-static.patch"
    local sources=(viterbi tagger utils eval iconv_utils dictionary_rewriter dictionary_generator
        dictionary_compiler context_id connector nbest_generator writer string_buffer param tokenizer
        char_property dictionary feature_index lbfgs learner_tagger learner libmecab)
    # MinGW spells the calling convention of _beginthreadex's argument __stdcall only. MeCab's
    # messages name its source files: by their names alone (-ffile-prefix-map).
    local defs=(-DMECAB_STATIC -DHAVE_WINDOWS_H -DHAVE_UNSIGNED_LONG_LONG_INT -DHAVE_TLS_KEYWORD
        -DHAVE_STRING_H -DHAVE_STDINT_H -DDIC_VERSION=102 -DVERSION=\"0.996\" -DPACKAGE=\"mecab\"
        -DMECAB_DEFAULT_RC=\"mecabrc\" -DUNICODE -D_UNICODE -D_stdcall=__stdcall)
    mkdir -p "$work/obj" "$out/lib" "$out/include" "$out/share"
    printf '%s\n' "${sources[@]}" | xargs -P"$jobs" -I{} \
        $cxx -c -O2 -std=c++11 -w -ffile-prefix-map="$src/"= "${defs[@]}" -I"$src" "$src/{}.cpp" -o "$work/obj/{}.o"
    $target-ar rcs "$out/lib/libmecab.a" "$work"/obj/*.o
    $target-nm "$out/lib/libmecab.a" | grep 'T _ZN5MeCab11createModel' >/dev/null || {
        echo "libmecab.a lacks MeCab::createModel"
        return 1
    }
    cp "$src/mecab.h" "$out/include/"
    cat "$src/../COPYING" "$src/../BSD" >"$out/share/COPYING.MeCab.txt"
}

# Stage phonenumber: libphonenumber for Windows, static, with what it is built on: abseil and
# protobuf-lite, all three from Debian's sources, unpatched. Only the libraries are built: no
# tests, no protoc (the host's protoc generates libphonenumber's metadata code), no geocoder.
# libphonenumber's CMake asks for gtest even so: an empty folder and a name it never links satisfy it.
build_phonenumber() { # $1 = stage folder, $2 = work folder
    local out=$1 work=$2 icu=$root/icu-$icu_hash src
    local cmake_cross=(-G Ninja -Wno-dev -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake"
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$out")
    fetch_source "$work/absl" "abseil=$absl_version"
    src=$(echo "$work"/absl/src/abseil-*/)
    cmake -S "$src" -B "$work/absl/build" "${cmake_cross[@]}" -DCMAKE_CXX_STANDARD=17 \
        -DABSL_PROPAGATE_CXX_STD=ON -DBUILD_TESTING=OFF
    cmake --build "$work/absl/build" -j"$jobs"
    cmake --install "$work/absl/build"

    fetch_source "$work/protobuf" "protobuf=$protobuf_version"
    src=$(echo "$work"/protobuf/src/protobuf-*/)
    cmake -S "$src" -B "$work/protobuf/build" "${cmake_cross[@]}" -Dprotobuf_BUILD_TESTS=OFF \
        -Dprotobuf_BUILD_PROTOC_BINARIES=OFF -Dprotobuf_WITH_ZLIB=OFF
    cmake --build "$work/protobuf/build" -j"$jobs" --target libprotobuf-lite
    mkdir -p "$out/lib" "$out/include"
    cp "$work/protobuf/build/libprotobuf-lite.a" "$out/lib/"
    (cd "$src/src" && find google \( -name '*.h' -o -name '*.inc' \) -exec cp --parents -t "$out/include" {} +)

    fetch_source "$work/phonenumber" "libphonenumber=$phonenumber_version"
    src=$(echo "$work"/phonenumber/src/libphonenumber-*/cpp)
    mkdir -p "$work/gtest"
    cmake -S "$src" -B "$work/phonenumber/build" "${cmake_cross[@]}" -DBUILD_GEOCODER=OFF \
        -DREGENERATE_METADATA=OFF -DUSE_BOOST=OFF -DUSE_STDMUTEX=ON -DUSE_ICU_REGEXP=ON \
        -DUSE_PROTOBUF_LITE=ON -DCMAKE_CXX_FLAGS=-DU_STATIC_IMPLEMENTATION -Dabsl_DIR="$out/lib/cmake/absl" \
        -DGTEST_INCLUDE_DIR="$work/gtest" -DGTEST_LIB=gtest-not-linked \
        -DICU_UC_INCLUDE_DIR="$icu/include" -DICU_UC_LIB="$icu/lib/libsicuuc.a" \
        -DICU_I18N_INCLUDE_DIR="$icu/include" -DICU_I18N_LIB="$icu/lib/libsicuin.a" \
        -DPROTOBUF_INCLUDE_DIR="$out/include" -DPROTOBUF_LIB="$out/lib/libprotobuf-lite.a" \
        -DPROTOC_BIN="$(command -v protoc)"
    cmake --build "$work/phonenumber/build" -j"$jobs" --target phonenumber
    cp "$work/phonenumber/build/libphonenumber.a" "$out/lib/"
    (cd "$src/src" && find phonenumbers -name '*.h' -exec cp --parents -t "$out/include" {} +)
    mkdir -p "$out/share"
    cp "$src/../LICENSE" "$out/share/LICENSE.libphonenumber.txt"
    cp "$work"/absl/src/abseil-*/LICENSE "$out/share/LICENSE.abseil.txt"
    cp "$work"/protobuf/src/protobuf-*/LICENSE "$out/share/LICENSE.protobuf.txt"
    $target-nm "$out/lib/libphonenumber.a" | grep 'T _ZN4i18n12phonenumbers15PhoneNumberUtil11GetInstanceEv' >/dev/null || {
        echo "libphonenumber.a lacks PhoneNumberUtil::GetInstance"
        return 1
    }
}

recipe_hash() { # the stage's recipe on stdin: prints its hash
    sha256sum | cut -c1-16
}

# A stage's recipe: its function's text (comments left out), what it builds from, and the
# stages it uses.
icu_host_hash=$( {
    declare -f fetch_source build_icu_host
    echo "icu=$icu_version suite=$suite host-gcc=$host_gcc_version"
} | recipe_hash)
icu_hash=$( {
    declare -f build_icu
    echo "icu-host=$icu_host_hash gcc=$gcc_version target=$target cc=$cc cxx=$cxx"
} | recipe_hash)
icu_data_hash=$( {
    declare -f build_icu_data
    declare -p icu_keep
    echo "icu-host=$icu_host_hash gcc=$gcc_version target=$target cc=$cc"
} | recipe_hash)
qt_hash=$( {
    declare -f fetch_source build_qt
    cat "$here/cmake/mingw-w64.cmake"
    echo "qt=$qt_version suite=$suite gcc=$gcc_version host-qt=$qt_version"
} | recipe_hash)
mecab_hash=$( {
    declare -f fetch_source build_mecab
    cat "$here/scripts/windows/mecab-static.patch"
    echo "mecab=$mecab_version suite=$suite gcc=$gcc_version target=$target cxx=$cxx"
} | recipe_hash)
phonenumber_hash=$( {
    declare -f fetch_source build_phonenumber
    cat "$here/cmake/mingw-w64.cmake"
    echo "abseil=$absl_version protobuf=$protobuf_version libphonenumber=$phonenumber_version"
    echo "protoc=$protoc_version icu=$icu_hash suite=$suite gcc=$gcc_version"
} | recipe_hash)
toolchain_hash=$(echo "icu=$icu_hash icu-data=$icu_data_hash qt=$qt_hash mecab=$mecab_hash phonenumber=$phonenumber_hash" |
    recipe_hash)
toolchain=$root/toolchain-$toolchain_hash
export PELNOVA_WIN_TOOLCHAIN=$toolchain

if [ "$mode" = cached ]; then
    [ -f "$toolchain/complete" ]
    exit
fi

stage() { # $1 = stage name, $2 = its hash: runs build_<name> unless the cache holds that stage
    local name=$1 out=$root/$1-$2 fn=build_${1//-/_}
    local work=$out.work
    if [ -f "$out/complete" ]; then
        log "stage $name: cached ($name-$2)"
        return 0
    fi
    log "stage $name: building $name-$2"
    rm -rf "$out"
    mkdir -p "$out" "$work"
    local started=$SECONDS rc=0
    # In the background so that set -e holds inside the stage; the toolchain's own variable is
    # not passed on, so that no earlier toolchain leaks into a build.
    (
        set -e
        unset PELNOVA_WIN_TOOLCHAIN
        "$fn" "$out" "$work"
    ) >"$work.log" 2>&1 &
    wait $! || rc=$?
    if [ "$rc" -ne 0 ]; then
        echo "stage $name failed (exit $rc); the end of $work.log:" >&2
        tail -n 40 "$work.log" >&2
        exit 1
    fi
    mv "$work.log" "$out/build.log"
    # Qt's work folder is kept by a failure (see build_qt), removed once the stage is complete.
    rm -rf "$work"
    touch "$out/complete"
    log "stage $name: done in $((SECONDS - started)) s"
}

build_toolchain() {
    mkdir -p "$root"
    # One run at a time: a second run waits here rather than wiping the first one's stages.
    exec 9>"$root/lock"
    if ! flock -n 9; then
        log "waiting for another run's lock on $root"
        flock 9
    fi
    if [ ! -f "$toolchain/complete" ]; then
        local started=$SECONDS
        stage icu-host "$icu_host_hash"
        stage icu "$icu_hash"
        stage icu-data "$icu_data_hash"
        stage qt "$qt_hash"
        stage mecab "$mecab_hash"
        stage phonenumber "$phonenumber_hash"
        rm -rf "$toolchain"
        mkdir -p "$toolchain/icu/lib"
        ln -s "../../icu-$icu_hash/include" "$toolchain/icu/include"
        ln -s "../../../icu-$icu_hash/lib/libsicuuc.a" "../../../icu-$icu_hash/lib/libsicuin.a" \
            "../../../icu-data-$icu_data_hash/lib/libsicudt.a" "$toolchain/icu/lib/"
        ln -s "../qt-$qt_hash" "$toolchain/qt"
        ln -s "../mecab-$mecab_hash" "$toolchain/mecab"
        ln -s "../phonenumber-$phonenumber_hash" "$toolchain/phonenumber"
        echo "icu-$icu_hash icu-data-$icu_data_hash qt-$qt_hash mecab-$mecab_hash phonenumber-$phonenumber_hash" \
            >"$toolchain/complete"
        log "toolchain ready in $toolchain ($((SECONDS - started)) s)"
    fi
    exec 9>&-
}

build_toolchain
[ "$mode" = toolchain ] && exit 0

build=${PELNOVA_WIN_BUILD:-$here/build-win64}
host=$build/host-tools

log "host tools"
cmake -S "$here/tools/render-pictures" -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release >"$build.host.log" 2>&1 &&
    cmake --build "$host" -j"$jobs" >>"$build.host.log" 2>&1 || {
    tail -n 30 "$build.host.log" >&2
    exit 1
}

log "Windows programs in $build"
# CMake keeps the places it found Qt in: a build of another toolchain starts afresh.
fresh=()
if [ -f "$build/CMakeCache.txt" ] && ! grep -qxF "PELNOVA_WIN_TOOLCHAIN:PATH=$toolchain" "$build/CMakeCache.txt"; then
    fresh=(--fresh)
fi
cmake "${fresh[@]}" -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELNOVA_WERROR=ON \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" -DPELNOVA_WIN_TOOLCHAIN="$toolchain" \
    -DPELNOVA_HOST_TOOLS="$host" >"$build.configure.log" 2>&1 || {
    tail -n 30 "$build.configure.log" >&2
    exit 1
}
cmake --build "$build" -j"$jobs"

log "zip"
(cd "$build" && cpack -G ZIP) >"$build.cpack.log" 2>&1 || {
    tail -n 30 "$build.cpack.log" >&2
    exit 1
}
# The zip's name as CPack gives it.
zip=$(sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' "$build.cpack.log")
[ -f "$zip" ] || {
    echo "CPack named no zip; see $build.cpack.log" >&2
    exit 1
}
unzip -l "$zip"
log "$zip: $(stat -c %s "$zip") bytes"

if [ "$mode" = test ]; then
    log "tests under Wine"
    ctest --test-dir "$build" -j"$jobs" --output-on-failure
fi
