#!/bin/sh
# Parse + word network time for generated grammars of 10 to 10,000 commands.
# Usage: bench/grammar_scaling.sh [BUILD_DIR]   (default: build-bench)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-bench"}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_grammar_scaling -j2 >/dev/null
"$build/bin/bench_grammar_scaling"
