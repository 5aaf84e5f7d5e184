#!/usr/bin/env bash
# Installs what is missing, builds everything in build/ and runs the test
# suite. Tests share one work area below the build directory: run them one
# after the other (no ctest -j).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/build.sh
cd build
ctest --output-on-failure
