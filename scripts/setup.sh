#!/usr/bin/env bash
# Installs the Debian packages that building and testing QuorvelCompiler
# needs. Does nothing when all of them are present; otherwise updates the
# package lists once and installs only what is missing (as root, or via sudo).
# With package names as arguments it does the same for those instead (the
# fuzzing scripts ask for clang that way).
set -euo pipefail

packages=(cmake make g++ libboost-dev libboost-program-options-dev libgtest-dev googletest
          nlohmann-json3-dev graphviz pkg-config libcpp-httplib-dev)
if (($# > 0)); then packages=("$@"); fi

if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "setup: no dpkg-query here; install by hand: ${packages[*]}" >&2
    exit 1
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
((${#missing[@]} == 0)) && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi
echo "setup: installing ${missing[*]}"
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
