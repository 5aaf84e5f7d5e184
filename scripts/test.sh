#!/usr/bin/env bash
# Installs what is missing, builds everything in build/ and runs the test
# suite, as many tests at a time as the machine has cores (every test keeps to
# its own folder below build/test-work).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/build.sh
cd build
ctest -j"$(nproc)" --output-on-failure
