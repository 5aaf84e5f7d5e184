#!/usr/bin/env bash
# Installs what is missing and builds in build/: the targets named on the
# command line, or everything (programs, sample kit, tests) without any.
#
# Usage: scripts/build.sh [TARGET ...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/setup.sh
cmake -S . -B build
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build build -j "$(nproc)" "${targets[@]}"
