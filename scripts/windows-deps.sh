#!/usr/bin/env bash
# Prepares everything the Windows cross build needs, once per build tree:
#
#   - the tool chain: mingw-w64 (posix threads) and wine (64-bit) from Debian;
#   - Boost for the target: the headers are Debian's own (/usr/include/boost,
#     made visible alone through a staged include directory), Program_options
#     is compiled for mingw from Debian's boost1.74 source package, in the very
#     version of the installed headers;
#   - GoogleTest for the target, compiled from Debian's googletest sources
#     (/usr/src/googletest);
#   - a private wine prefix, initialised headless.
#
# Results are cached in <build>/deps; a second run only checks the stamps.
# Usage: scripts/windows-deps.sh [build-dir]     (default: build-windows)
#
# Installing packages needs root (CI runs as root); a missing tool chain that
# cannot be installed ends the script with a failure, never a silent skip.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-$root/build-windows}")
deps="$build/deps"
prefix="$deps/prefix"
triple=x86_64-w64-mingw32
cxx=$triple-g++-posix
jobs=${QV_JOBS:-2}

say() { printf 'windows-deps: %s\n' "$*"; }
fail() { printf 'windows-deps: error: %s\n' "$*" >&2; exit 1; }

mkdir -p "$deps" "$prefix/include" "$prefix/lib"

# ---------------------------------------------------------------- packages
packages=(g++-mingw-w64-x86-64-posix wine wine64 cmake make xz-utils python3 util-linux
          googletest libboost-dev libboost-program-options-dev)
missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || missing+=("$p")
done
if ((${#missing[@]})); then
    say "installing ${missing[*]}"
    [[ $(id -u) == 0 ]] || fail "packages missing (${missing[*]}) and not running as root"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q >/dev/null || fail "apt-get update failed"
    apt-get install -y -q --no-install-recommends "${missing[@]}" >"$deps/apt-install.log" 2>&1 ||
        { tail -20 "$deps/apt-install.log" >&2; fail "cannot install ${missing[*]}"; }
fi
command -v "$cxx" >/dev/null || fail "$cxx not found"
command -v wine >/dev/null || fail "wine not found"
[[ -x /usr/lib/wine/wine64 ]] || fail "64-bit wine (package wine64) not found"

# ------------------------------------------------------ Boost: the headers
# Only boost/ is visible to the cross compiler, never the rest of the host's
# /usr/include.
[[ -d /usr/include/boost ]] || fail "/usr/include/boost missing"
ln -sfn /usr/include/boost "$prefix/include/boost"
# nlohmann/json (header-only) the same way.
[[ -d /usr/include/nlohmann ]] || fail "/usr/include/nlohmann missing (nlohmann-json3-dev)"
ln -sfn /usr/include/nlohmann "$prefix/include/nlohmann"

# ------------------------------------------- Boost: Program_options library
boost_version=$(dpkg-query -W -f='${source:Version}' libboost1.74-dev 2>/dev/null) ||
    fail "libboost1.74-dev is not installed"
po_lib="$prefix/lib/libboost_program_options.a"
po_stamp="$deps/program_options.stamp"
if [[ ! -f $po_lib || $(cat "$po_stamp" 2>/dev/null) != "$boost_version" ]]; then
    src="$deps/boost-src"
    mkdir -p "$src"
    orig=$(ls "$src"/boost1.74_*.orig.tar.xz 2>/dev/null | head -1 || true)
    if [[ -z $orig || ! -f $src/boost1.74_$boost_version.dsc ]]; then
        # apt-get source needs a deb-src entry for the installed suite.
        if ! apt-get source --download-only --print-uris "boost1.74=$boost_version" >/dev/null 2>&1; then
            [[ $(id -u) == 0 ]] || fail "no deb-src entry for boost1.74 and not running as root"
            codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
            say "adding a deb-src entry for Debian $codename"
            cat >/etc/apt/sources.list.d/quorvel-deb-src.sources <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
            apt-get update -q >/dev/null || fail "apt-get update failed"
        fi
        say "fetching the boost1.74 $boost_version source package"
        rm -f "$src"/boost1.74_*
        (cd "$src" && apt-get source -q --download-only "boost1.74=$boost_version" >"$deps/apt-source.log" 2>&1) ||
            { tail -20 "$deps/apt-source.log" >&2; fail "apt-get source boost1.74=$boost_version failed"; }
        orig=$(ls "$src"/boost1.74_*.orig.tar.xz | head -1)
    fi
    say "compiling Boost.Program_options for $triple"
    rm -rf "$src/tree" "$deps/po-obj"
    mkdir -p "$src/tree" "$deps/po-obj"
    # Only the library's own sources are unpacked; its headers are the
    # installed ones (Debian's patches to them already applied).
    tar -xJf "$orig" -C "$src/tree" --wildcards '*/libs/program_options/src/*.cpp'
    po_src=$(dirname "$(ls "$src"/tree/*/libs/program_options/src/cmdline.cpp)")
    ls "$po_src"/*.cpp | xargs -P "$jobs" -I{} sh -c \
        '"$1" -std=c++17 -O2 -DNDEBUG -DBOOST_PROGRAM_OPTIONS_STATIC_LINK -DBOOST_BIND_GLOBAL_PLACEHOLDERS -I"$2" -c "$3" -o "$4/$(basename "$3" .cpp).o"' \
        _ "$cxx" "$prefix/include" {} "$deps/po-obj" || fail "compiling Program_options failed"
    rm -f "$po_lib"
    $triple-ar rcs "$po_lib" "$deps"/po-obj/*.o
    echo "$boost_version" >"$po_stamp"
fi

# CMake package for find_package(Boost ... COMPONENTS program_options).
boost_cmake="$prefix/lib/cmake/Boost-1.74.0"
mkdir -p "$boost_cmake"
cat >"$boost_cmake/BoostConfigVersion.cmake" <<'EOF'
# Boost 1.74.0 (Debian headers, Program_options built for mingw-w64).
set(PACKAGE_VERSION 1.74.0)
if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)
  set(PACKAGE_VERSION_COMPATIBLE FALSE)
else()
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
  if(PACKAGE_FIND_VERSION VERSION_EQUAL PACKAGE_VERSION)
    set(PACKAGE_VERSION_EXACT TRUE)
  endif()
endif()
EOF
cat >"$boost_cmake/BoostConfig.cmake" <<'EOF'
# Boost for the Windows cross build, written by scripts/windows-deps.sh:
# the header-only libraries and a static Boost.Program_options.
get_filename_component(_qv_boost_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
set(Boost_VERSION 1.74.0)
set(Boost_VERSION_STRING 1.74.0)
set(Boost_INCLUDE_DIR "${_qv_boost_prefix}/include")
set(Boost_INCLUDE_DIRS "${Boost_INCLUDE_DIR}")
if(NOT TARGET Boost::headers)
  add_library(Boost::headers INTERFACE IMPORTED)
  set_target_properties(Boost::headers PROPERTIES
      INTERFACE_INCLUDE_DIRECTORIES "${Boost_INCLUDE_DIR}")
  add_library(Boost::boost INTERFACE IMPORTED)
  set_target_properties(Boost::boost PROPERTIES INTERFACE_LINK_LIBRARIES Boost::headers)
  add_library(Boost::program_options STATIC IMPORTED)
  set_target_properties(Boost::program_options PROPERTIES
      IMPORTED_LOCATION "${_qv_boost_prefix}/lib/libboost_program_options.a"
      INTERFACE_LINK_LIBRARIES Boost::headers)
endif()
set(Boost_LIBRARIES)
set(Boost_FOUND TRUE)
foreach(_qv_comp IN LISTS Boost_FIND_COMPONENTS)
  if(_qv_comp STREQUAL "program_options" OR _qv_comp STREQUAL "headers")
    set(Boost_${_qv_comp}_FOUND TRUE)
    if(TARGET Boost::${_qv_comp})
      list(APPEND Boost_LIBRARIES Boost::${_qv_comp})
    endif()
  else()
    set(Boost_${_qv_comp}_FOUND FALSE)
    if(Boost_FIND_REQUIRED_${_qv_comp})
      set(Boost_FOUND FALSE)
      set(Boost_NOT_FOUND_MESSAGE "Boost component ${_qv_comp} is not built for the Windows cross build")
    endif()
  endif()
endforeach()
EOF

# --------------------------------------------------------------- GoogleTest
gtest_src=/usr/src/googletest
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
gtest_stamp="$deps/googletest.stamp"
if [[ ! -f $prefix/lib/cmake/GTest/GTestConfig.cmake || $(cat "$gtest_stamp" 2>/dev/null) != "$gtest_version" ]]; then
    [[ -f $gtest_src/CMakeLists.txt ]] || fail "$gtest_src missing (package googletest)"
    say "compiling GoogleTest $gtest_version for $triple"
    rm -rf "$deps/gtest-build"
    cmake -S "$gtest_src" -B "$deps/gtest-build" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DQV_WINDOWS_DEPS="$deps" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -Dgtest_disable_pthreads=ON \
        >"$deps/gtest-build.log" 2>&1 &&
    cmake --build "$deps/gtest-build" -j "$jobs" >>"$deps/gtest-build.log" 2>&1 &&
    cmake --install "$deps/gtest-build" >>"$deps/gtest-build.log" 2>&1 ||
        { tail -30 "$deps/gtest-build.log" >&2; fail "building GoogleTest failed"; }
    echo "$gtest_version" >"$gtest_stamp"
fi

# ---------------------------------------------------------------- wine prefix
# A private prefix in the build tree; no display is needed for console
# programs, and the mono/gecko installers are switched off.
export WINEPREFIX="$build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [[ ! -f $WINEPREFIX/system.reg ]]; then
    say "initialising the wine prefix $WINEPREFIX"
    WINEARCH=win64 wine wineboot --init >"$deps/wineboot.log" 2>&1 ||
        { tail -20 "$deps/wineboot.log" >&2; fail "wineboot failed"; }
    wineserver -w
fi
say "ready: $deps"
