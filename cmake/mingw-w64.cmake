# Cross toolchain for 64-bit Windows with Debian's MinGW-w64 (posix threads), everything static.
# The project finds the cross-built Qt and ICU under PELNOVA_WIN_TOOLCHAIN (cache variable or
# environment), which scripts/build-windows.sh fills and passes on.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_AR ${_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triple}-gcc-ranlib-posix CACHE FILEPATH "")

# No DLL beside the programs: the C and C++ runtimes and winpthread are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

if(NOT PELNOVA_WIN_TOOLCHAIN AND DEFINED ENV{PELNOVA_WIN_TOOLCHAIN})
    set(PELNOVA_WIN_TOOLCHAIN "$ENV{PELNOVA_WIN_TOOLCHAIN}")
endif()
set(PELNOVA_WIN_TOOLCHAIN "${PELNOVA_WIN_TOOLCHAIN}" CACHE PATH "Cross-built Qt and ICU (qt/, icu/)")
# try_compile projects see the variable too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PELNOVA_WIN_TOOLCHAIN)

set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
if(PELNOVA_WIN_TOOLCHAIN)
    list(APPEND CMAKE_FIND_ROOT_PATH ${PELNOVA_WIN_TOOLCHAIN}/qt ${PELNOVA_WIN_TOOLCHAIN}/icu)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_STRIP ${_triple}-strip CACHE FILEPATH "")
set(CMAKE_OBJCOPY ${_triple}-objcopy CACHE FILEPATH "")

# The cross-built Qt runs its tools (moc, rcc, uic) from the host's Qt of the same version.
if(NOT QT_HOST_PATH)
    set(QT_HOST_PATH /usr CACHE PATH "Host Qt for the build tools")
endif()
if(NOT QT_HOST_PATH_CMAKE_DIR)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
endif()
