#!/usr/bin/env bash
# Regenerates the pictures of Quorvel Studio's page in docs/pictures/
# (studio-overview.png, studio-settings.png, studio-magic-word.png,
# studio-commands.png, studio-try-it.png, studio-network.png,
# studio-write-card.png): the browser test's session on examples/example.cfg
# and the sample kit, photographed on the way by headless Chromium.
# Installs Chromium, its driver and Selenium when missing.
# Usage: scripts/make-screenshots.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-"$root/build"}
bash "$root/scripts/setup.sh" chromium chromium-driver python3-selenium
cmake --build "$build" --target quorvel quorvelcompiler sample-kit -j2 >/dev/null
status=0
/usr/bin/python3 "$root/tests/studio/browser_test.py" --quorvel "$build/bin/quorvel" \
    --compiler "$build/bin/quorvelcompiler" --kit "$build/sample-kit/" --config "$root/examples/example.cfg" \
    --work "$build/screenshots-work" --screenshots "$root/docs/pictures" || status=$?
[ "$status" -eq 0 ] || { echo "make-screenshots: the browser session failed (status $status)" >&2; exit 1; }
ls "$root"/docs/pictures/studio-*.png
