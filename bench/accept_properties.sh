#!/bin/sh
# The phrase properties of quorvel's card reading (tests/inspect/
# phrases_property_test.cpp) on many more random configurations than the test
# suite runs: every configured phrase lands in its slot, the accepted phrases
# are the configuration's expansion, other sequences are rejected, and the
# optimizer does not change what a card accepts. Prints the seed, the number
# of configurations and the time they took.
#
# Usage: bench/accept_properties.sh [SEED] [RUNS] [BUILD_DIR]
#        (defaults: 1, 3000, build)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
seed=${1:-1}
runs=${2:-3000}
build=${3:-"$root/build"}
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target inspect_tests -j2 >/dev/null
start=$(date +%s)
QV_PROPERTY_SEED=$seed QV_PROPERTY_RUNS=$runs \
    "$build/tests/inspect_tests" --gtest_filter='PhraseProperties.*' --gtest_brief=1
end=$(date +%s)
echo "accept properties: seed $seed, $runs configurations, $((end - start)) s"
