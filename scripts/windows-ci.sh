#!/usr/bin/env bash
# The Windows stage: cross build of the whole tree with mingw-w64, the whole
# test suite under wine, and the comparison of the Linux and the Windows
# compiler on the sample kit. Prints the time of each part.
#
# Usage: scripts/windows-ci.sh [LINUX-BUILD]
#   LINUX-BUILD: a Linux build tree to compare with (default: build/ when it
#   exists, else build-W/); its quorvelcompiler and sample kit are brought up
#   to date here. The Windows build goes to build-windows/ (QV_WINDOWS_BUILD
#   chooses another directory).
#
# Tests listed in tests/windows/known-failures.txt are not run under wine; the
# list and each reason are printed on every run.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
build=$(realpath -m "${QV_WINDOWS_BUILD:-$root/build-windows}")
if [[ -n ${1-} ]]; then
    linux=$(realpath -m "$1")
elif [[ -f $root/build/CMakeCache.txt ]]; then
    linux=$root/build
else
    linux=$root/build-W
fi
jobs=${QV_JOBS:-2}

declare -a timings=()
part() {
    local name=$1 start=$SECONDS
    shift
    echo "== windows: $name"
    "$@"
    timings+=("$(printf '%-34s %4d s' "$name" $((SECONDS - start)))")
}
report_times() {
    echo "== windows: times"
    local t
    for t in "${timings[@]}"; do echo "   $t"; done
}

export WINEPREFIX="$build/wine"
stop_wine() { [[ -d $WINEPREFIX ]] && "$root/scripts/windows-wine.sh" --stop || true; }
trap stop_wine EXIT

configure_and_build() {
    cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        -DQV_WINDOWS_DEPS="$build/deps" >"$build/configure.log" 2>&1 ||
        { cat "$build/configure.log"; return 1; }
    cmake --build "$build" -j "$jobs"
}

run_tests() {
    local known="$root/tests/windows/known-failures.txt" exclude=() names=() name reason
    if [[ -f $known ]]; then
        # Lines "TestSuite.TestName  reason"; # starts a comment.
        while read -r name reason; do
            [[ -z $name || $name == \#* ]] && continue
            echo "   not run under wine: $name ($reason)"
            names+=("$name")
        done <"$known"
    fi
    if ((${#names[@]})); then
        local regex
        regex=$(printf '^%s$|' "${names[@]}" | sed 's/\./\\./g; s/|$//')
        exclude=(-E "$regex")
    fi
    # wine's background processes start once, before the first test lists
    # its cases. The tests would allow ctest -j (each keeps to its own work
    # folder), but under wine they stay one after the other: parallel test
    # runs have not been tried under wine yet, and a hang there (see
    # windows-wine.sh on wine's background processes) would cost the whole CI
    # time. Try -j here together with a full run of this stage.
    "$root/scripts/windows-wine.sh" cmd /c exit
    ctest --test-dir "$build" --output-on-failure --timeout 600 "${exclude[@]}"
}

linux_reference() {
    if [[ ! -f $linux/CMakeCache.txt ]]; then
        cmake -S "$root" -B "$linux" -DQV_BUILD_TESTS=OFF >/dev/null
    fi
    cmake --build "$linux" -j "$jobs" --target quorvelcompiler sample-kit
}

# The ZIP a Windows user unpacks: the three .exe files, the sample kit, the
# example configuration and the README.
windows_zip() {
    rm -f "$build"/quorvel-*.zip
    (cd "$build" && cpack -G ZIP >"$build/cpack.log" 2>&1) || { cat "$build/cpack.log"; return 1; }
    local zip listing
    zip=$(ls "$build"/quorvel-*.zip)
    listing=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip")
    for want in bin/quorvelcompiler.exe bin/slotgen.exe bin/quorvel-langkit.exe sample-kit/LNG-41.bin example.cfg \
                README.md; do
        grep -q "/$want\$" <<<"$listing" || { echo "windows zip: $want missing in $zip"; return 1; }
    done
    echo "   $(basename "$zip")"
}

mkdir -p "$build"
part "tool chain and dependencies" bash "$root/scripts/windows-deps.sh" "$build"
part "cross build (whole tree)" configure_and_build
part "test suite under wine" run_tests
part "Linux reference build" linux_reference
part "Linux/Windows output comparison" bash "$root/scripts/windows-compare.sh" "$linux" "$build"
part "Windows ZIP package" windows_zip
report_times
