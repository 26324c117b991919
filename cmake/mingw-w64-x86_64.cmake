# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix thread model, which has
# std::thread and std::jthread).
#
# KV_WIN_PREFIX (cache variable or environment) is the toolchain folder that
# tools/win-toolchain.sh prints: Qt, libcurl, GoogleTest and the staged header-only
# libraries are found there and in the MinGW folder only, never in the host's /usr.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(CMAKE_C_COMPILER /usr/bin/x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER /usr/bin/x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER /usr/bin/x86_64-w64-mingw32-windres)

if(NOT KV_WIN_PREFIX AND DEFINED ENV{KV_WIN_PREFIX})
  set(KV_WIN_PREFIX "$ENV{KV_WIN_PREFIX}")
endif()
# try_compile() projects read this file again; they need the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KV_WIN_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(KV_WIN_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH
    ${KV_WIN_PREFIX}/qt ${KV_WIN_PREFIX}/curl ${KV_WIN_PREFIX}/gtest ${KV_WIN_PREFIX}/deps)
  # Qt's tools (moc, uic, rcc) are the host's: the same 6.4.2 as the Windows libraries.
  set(QT_HOST_PATH /usr)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
