#!/bin/sh
# Regenerates the pictures of the documentation:
#   docs/pictures/sample-network.svg  the word network of examples/example.cfg
#                                     compiled with the sample kit
# Needs a build (the quorvel program and build/sample-kit) and Graphviz's dot.
# Usage: scripts/make-pictures.sh [BUILD_DIR]   (default: build)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
cmake --build "$build" --target quorvel sample-kit -j2 >/dev/null
mkdir -p "$root/docs/pictures"
"$build/bin/quorvel" graph --config "$root/examples/example.cfg" -d "$build/sample-kit" \
    -o "$root/docs/pictures/sample-network.svg"
echo "docs/pictures/sample-network.svg written"
