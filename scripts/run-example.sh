#!/usr/bin/env bash
# Installs what is missing, builds the compiler and the sample language kit
# (nothing else), and compiles the example configuration against the kit into
# the directory SD/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash scripts/build.sh quorvelcompiler sample-kit
build/bin/quorvelcompiler -d build/sample-kit -c examples/example.cfg -s SD
