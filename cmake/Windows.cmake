# The Windows build (cross-compiled with cmake/mingw-w64.cmake): the static ICU of the cached
# toolchain, the tests run under Wine, and the zip.
if(NOT PELNOVA_WIN_TOOLCHAIN OR NOT EXISTS "${PELNOVA_WIN_TOOLCHAIN}/icu/include/unicode/ucnv.h")
    message(FATAL_ERROR "PELNOVA_WIN_TOOLCHAIN must name a toolchain built by scripts/build-windows.sh")
endif()

# ICU as static libraries; the data library holds only what the programs use.
set(_icu ${PELNOVA_WIN_TOOLCHAIN}/icu)
add_library(ICU::data STATIC IMPORTED)
set_target_properties(ICU::data PROPERTIES IMPORTED_LOCATION ${_icu}/lib/libsicudt.a)
add_library(ICU::uc STATIC IMPORTED)
set_target_properties(ICU::uc PROPERTIES IMPORTED_LOCATION ${_icu}/lib/libsicuuc.a
    INTERFACE_INCLUDE_DIRECTORIES ${_icu}/include INTERFACE_COMPILE_DEFINITIONS U_STATIC_IMPLEMENTATION
    INTERFACE_LINK_LIBRARIES "ICU::data;advapi32")
add_library(ICU::i18n STATIC IMPORTED)
set_target_properties(ICU::i18n PROPERTIES IMPORTED_LOCATION ${_icu}/lib/libsicuin.a
    INTERFACE_LINK_LIBRARIES ICU::uc)

# MeCab, static (its header wants MECAB_STATIC then), with the build machine's IPADIC: the files
# that Debian's mecab-ipadic-utf8 compiled at install time, links followed.
set(_mecab ${PELNOVA_WIN_TOOLCHAIN}/mecab)
add_library(MeCab::mecab STATIC IMPORTED)
set_target_properties(MeCab::mecab PROPERTIES IMPORTED_LOCATION ${_mecab}/lib/libmecab.a
    INTERFACE_INCLUDE_DIRECTORIES ${_mecab}/include INTERFACE_COMPILE_DEFINITIONS MECAB_STATIC
    INTERFACE_LINK_LIBRARIES advapi32)
# libphonenumber, static, on protobuf-lite and abseil (whose libraries need one another: a group)
# and ICU's regular expressions. Its headers, as an imported target's, are system headers.
set(_phonenumber ${PELNOVA_WIN_TOOLCHAIN}/phonenumber)
file(GLOB _absl ${_phonenumber}/lib/libabsl_*.a)
add_library(PhoneNumber::phonenumber STATIC IMPORTED)
set_target_properties(PhoneNumber::phonenumber PROPERTIES IMPORTED_LOCATION ${_phonenumber}/lib/libphonenumber.a
    INTERFACE_INCLUDE_DIRECTORIES ${_phonenumber}/include
    INTERFACE_COMPILE_DEFINITIONS I18N_PHONENUMBERS_USE_STDMUTEX
    INTERFACE_LINK_LIBRARIES "${_phonenumber}/lib/libprotobuf-lite.a;-Wl,--start-group;${_absl};-Wl,--end-group;ICU::i18n")
set(PELNOVA_MECAB_FILES)
foreach(name char.bin dicrc matrix.bin sys.dic unk.dic)
    get_filename_component(file ${PELNOVA_MECAB_DICDIR}/${name} REALPATH)
    if(NOT EXISTS ${file})
        message(FATAL_ERROR "${PELNOVA_MECAB_DICDIR}/${name} is missing: install mecab-ipadic-utf8")
    endif()
    list(APPEND PELNOVA_MECAB_FILES ${file})
endforeach()

# The programs are GUI programs; the tests stay console programs so that Wine shows their output.
# Test programs run under Wine (tests/win32/wine-run.sh keeps one Wine prefix for the build).
set(PELNOVA_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix of the tests")
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/win32/wine-run.sh ${PELNOVA_WINE_PREFIX})

# No Google Benchmark for Windows here; the start-up benchmark has its own programs.
set(PELNOVA_BENCH OFF)
set(PELNOVA_FUZZ OFF)
