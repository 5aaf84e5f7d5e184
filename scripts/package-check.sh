#!/usr/bin/env bash
# Builds the Debian package from a build tree, unpacks it into a fresh root
# and checks what a user gets: the installed compiler compiles the installed
# example against the installed sample kit exactly as the build's compiler
# does, the tools answer --version, the man pages format without warnings,
# and the package's dependencies were computed.
#
# Usage: scripts/package-check.sh [BUILD_DIR]   (default: build, already built)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")

packages=(dpkg-dev man-db groff-base)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    as_root=()
    [[ $(id -u) -eq 0 ]] || as_root=(sudo)
    "${as_root[@]}" apt-get update -q >/dev/null
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
fi

fail() { echo "package-check: $*" >&2; exit 1; }

rm -f "$build"/quorvel_*.deb
(cd "$build" && cpack -G DEB >"$build/cpack.log" 2>&1) || { cat "$build/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$build"/quorvel_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
# quorvelcompiler and slotgen are linked statically; quorvel and
# quorvel-langkit bring the shared C++ library (and cpp-httplib for the studio).
[[ $depends == *libstdc++* && $depends == *libc6* ]] || fail "dependencies not computed: $depends"
echo "package-check: $(basename "$deb"), Depends: $depends"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg -x "$deb" "$work/root"
usr=$work/root/usr
for program in quorvelcompiler slotgen quorvel-langkit quorvel; do
    [[ -x $usr/bin/$program ]] || fail "$program not installed"
done
for page in man1/quorvelcompiler.1 man1/slotgen.1 man1/quorvel-langkit.1 man1/quorvel.1 \
            man5/quorvelcompiler-config.5 man5/quorvel-langkit-sources.5; do
    [[ -f $usr/share/man/$page ]] || fail "man page $page not installed"
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -l "$usr/share/man/$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "man page $page: $warnings"
done
for completion in quorvelcompiler slotgen quorvel-langkit quorvel; do
    bash -n "$usr/share/bash-completion/completions/$completion" || fail "completion $completion"
done
"$usr/bin/slotgen" --version | grep -q '^slotgen (QuorvelCompiler) v2.004' || fail "slotgen --version"
"$usr/bin/quorvel-langkit" --version | grep -q '^quorvel-langkit (QuorvelCompiler) v2.004' || fail "langkit --version"

# The installed example, run from its own directory, against the build's own run.
run() {  # run NAME COMPILER KIT CONFIG
    mkdir -p "$work/$1"
    (cd "$work/$1" && "$2" -d "$3" -c "$4" -s SD >stdout 2>stderr; echo $? >status)
    sed -i 's/^   compiled  : .*/   compiled  : -/' "$work/$1/SD/boot5500.bin"
    sed -i "s#$3#KIT#g; s#$4#CONFIG#g" "$work/$1/stdout" "$work/$1/stderr"
}
run installed "$usr/bin/quorvelcompiler" "$usr/share/quorvel/sample-kit" "$usr/share/quorvel/example.cfg"
run built "$build/bin/quorvelcompiler" "$build/sample-kit" "$root/examples/example.cfg"
[[ $(cat "$work/installed/status") == 0 ]] || fail "installed compiler: status $(cat "$work/installed/status")"
diff -r "$work/built" "$work/installed" >/dev/null || fail "installed run differs from the build's run"

# The companion program on the installed example and its card.
"$usr/bin/quorvel" --version | grep -q '^quorvel (QuorvelCompiler) v2.004' || fail "quorvel --version"
"$usr/bin/quorvel" check -d "$usr/share/quorvel/sample-kit" -c "$usr/share/quorvel/example.cfg" \
    | tail -n 1 | grep -qx '0 errors, 0 warnings' || fail "quorvel check of the installed example"
"$usr/bin/quorvel" accept "$work/installed/SD" hausgeist | grep -q 'accepted as the magic word' ||
    fail "quorvel accept on the installed example's card"
echo "package-check: installed compiler, tools, quorvel, man pages and example are fine"
