#!/usr/bin/env bash
# Installs what is missing (with the headless browser the studio's page is
# tested in), builds everything in build/ and runs the test suite, as many
# tests at a time as the machine has cores (every test keeps to its own
# folder below build/test-work).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

# The studio's browser test drives the page in headless Chromium.
bash scripts/setup.sh chromium chromium-driver python3-selenium
bash scripts/build.sh
cd build
ctest -j"$(nproc)" --output-on-failure
