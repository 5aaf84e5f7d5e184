# Cross build for 64-bit Windows with Debian's mingw-w64 tool chain (posix
# threads variant), tested under wine.
#
#   scripts/windows-deps.sh build-windows
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# QV_WINDOWS_DEPS is where scripts/windows-deps.sh put Boost, GoogleTest and
# the wine prefix (default: <build>/deps, wine prefix <build>/wine).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QV_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QV_MINGW_TRIPLE}-windres)

if(NOT QV_WINDOWS_DEPS)
  set(QV_WINDOWS_DEPS "${CMAKE_BINARY_DIR}/deps")
endif()
set(QV_WINDOWS_DEPS "${QV_WINDOWS_DEPS}" CACHE PATH "Dependencies prepared by scripts/windows-deps.sh")
get_filename_component(_qv_build_root "${QV_WINDOWS_DEPS}" DIRECTORY)
# try_compile projects read this file again in their own binary directory.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QV_WINDOWS_DEPS)

# Libraries, headers and CMake packages come from the mingw sysroot and the
# prepared prefix only, never from the host's /usr (the host's Boost and GTest
# packages are Linux builds).
set(CMAKE_FIND_ROOT_PATH /usr/${QV_MINGW_TRIPLE} "${QV_WINDOWS_DEPS}/prefix")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest and gtest_discover_tests run the .exe files under wine.
get_filename_component(_qv_scripts "${CMAKE_CURRENT_LIST_DIR}/../scripts" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/bin/env "WINEPREFIX=${_qv_build_root}/wine" "${_qv_scripts}/windows-wine.sh")

# On Linux the Boost headers sit in the compiler's default include path, and
# targets using only header libraries do not name Boost; give the cross
# compiler the same default (as a system directory: no warnings from Boost).
set(CMAKE_C_FLAGS_INIT "-isystem \"${QV_WINDOWS_DEPS}/prefix/include\"")
set(CMAKE_CXX_FLAGS_INIT "-isystem \"${QV_WINDOWS_DEPS}/prefix/include\"")

# Test discovery runs each test program under wine with a 5-second limit; at
# build time it would compete with the compilers for the CPU, so the tests are
# listed when ctest starts instead.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
