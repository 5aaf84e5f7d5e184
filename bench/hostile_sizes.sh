#!/bin/bash
# Time of two hostile inputs that once took quadratic work:
#   - slotgen on a chain of 12,000 rules (_RA ---> _RB . _RB ---> _RC . ...,
#     about 230 KB of grammar text), each rule inlined into the start rule;
#   - quorvelcompiler on a 50 MB configuration whose one command has about
#     900,000 phrase lines (error 9 after every line has been checked);
#   - quorvel check on the same file (4.5 million unknown words, each one
#     counted, the first 10,000 shown).
# Usage: bench/hostile_sizes.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
cmake --build "$build" --target slotgen quorvelcompiler quorvel sample-kit -j2 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Rule names are letters only (digits are not part of a name).
awk 'function name(i,   s) { s = ""; i++; while (i > 0) { i--; s = sprintf("%c", 65 + i % 26) s; i = int(i / 26) } return s }
BEGIN {
    n = 12000;
    print "start(_R" name(0) ").";
    for (i = 0; i < n - 1; i++) print "_R" name(i) " ---> _R" name(i + 1) " .";
    print "_R" name(n - 1) " ---> LICHT .";
}' > "$work/chain.txt"
mkdir "$work/out"
TIMEFORMAT="slotgen, chain of 12,000 rules: %R s"
time "$build/bin/slotgen" "$work/chain.txt" "$work/out" "$build/sample-kit/" "" 1 0 1 1 0 0 2 >/dev/null

{
    printf '__MAGIC WORD:\nhausgeist\n__COMMAND1:\n'
    awk 'BEGIN { for (i = 0; i < 900000; i++) print "licht im wohnzimmer an xyzzy plugh frobozz gnusto rezrov" }'
    printf '__COMMAND2:\nlicht an\n'
} > "$work/big.cfg"
TIMEFORMAT="quorvelcompiler, 50 MB block of phrase lines (error 9): %R s"
time "$build/bin/quorvelcompiler" -d "$build/sample-kit" -c "$work/big.cfg" -s "$work/SD" >/dev/null || true
TIMEFORMAT="quorvel check, the same 50 MB configuration: %R s"
time "$build/bin/quorvel" check -d "$build/sample-kit" -c "$work/big.cfg" >/dev/null || true
