#!/usr/bin/env bash
# Installs what is missing, builds, and compiles the example configuration
# against the bundled sample language kit into the directory SD/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/build.sh
build/bin/quorvelcompiler -d build/sample-kit -c examples/example.cfg -s SD
