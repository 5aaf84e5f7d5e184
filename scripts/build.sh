#!/usr/bin/env bash
# Installs what is missing and builds everything (programs, sample kit, tests)
# in build/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/setup.sh
cmake -S . -B build
cmake --build build -j "$(nproc)"
