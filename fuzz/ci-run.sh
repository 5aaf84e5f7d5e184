#!/usr/bin/env bash
# The fuzzing stage of continuous integration: every libFuzzer target for a
# few seconds (default 8) on its seed corpus with a fixed random seed, then
# the kept reproducers of fuzz/regressions/<target>/ once each. Any finding
# fails the stage, except the reproducers listed in
# fuzz/regressions/known-open.txt (faults found and not yet mended; the list
# is printed).
#
#   bash fuzz/ci-run.sh [SECONDS_PER_TARGET]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds=${1:-8}
build=${QV_FUZZ_BUILD:-build-fuzz}
started=$SECONDS

status=0
QV_FUZZ_RESTARTS=0 QV_FUZZ_SEED=1 bash fuzz/campaign.sh "$seconds" || status=$?

known=fuzz/regressions/known-open.txt
if [ -s "$known" ] && grep -qv '^#' "$known"; then
    echo "fuzz: known open findings, not run:"
    grep -v '^#' "$known" | sed 's/^/    /'
fi
for folder in fuzz/regressions/*/; do
    [ -d "$folder" ] || continue
    target=$(basename "$folder")
    inputs=()
    for input in "$folder"*; do
        [ -f "$input" ] || continue
        grep -q "^$target/$(basename "$input")\b" "$known" 2>/dev/null || inputs+=("$input")
    done
    ((${#inputs[@]} > 0)) || continue
    if "$build/bin/$target" -rss_limit_mb=2048 -timeout=10 "${inputs[@]}" >"$build/logs/$target-regressions.log" 2>&1; then
        echo "fuzz: $target: ${#inputs[@]} regression input(s) pass"
    else
        tail -n 40 "$build/logs/$target-regressions.log"
        echo "fuzz: $target: a regression input fails again" >&2
        status=1
    fi
done
echo "fuzz: stage took $((SECONDS - started)) s"
exit "$status"
