#!/usr/bin/env bash
# A fuzzing campaign: builds the libFuzzer targets with clang into build-fuzz/
# (set-up, sanitizers and coverage from -DQV_FUZZ=ON), fills the seed corpora
# (make-corpora.sh) and runs every target, one after the other, for
# SECONDS_PER_TARGET seconds (default 60), then prints executions and findings
# per target.
#
#   bash fuzz/campaign.sh [SECONDS_PER_TARGET] [TARGET ...]
#
# Corpora grow in build-fuzz/corpus/<target>/ from campaign to campaign. A
# finding (crash, sanitizer report, leak, time-out over 10 s, more than
# 2048 MB) is written as build-fuzz/findings/<target>/{crash,leak,timeout,oom}-*
# with the target's log in build-fuzz/logs/<target>.log; libFuzzer stops at a
# finding, and the campaign starts the target again on the rest of its time
# (at most QV_FUZZ_RESTARTS times, default 3; 0 stops the target at its first
# finding). QV_FUZZ_SEED fixes libFuzzer's random seed. The status is 1 when
# any target had a finding.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds=${1:-60}
shift $(($# > 0 ? 1 : 0))
build=${QV_FUZZ_BUILD:-build-fuzz}
restarts=${QV_FUZZ_RESTARTS:-3}

bash scripts/setup.sh cmake make clang libclang-rt-dev libboost-dev libboost-program-options-dev
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DQV_FUZZ=ON -DQV_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target fuzz -j2 >"$build/fuzz-build.log" 2>&1 || {
    cat "$build/fuzz-build.log"
    echo "campaign: build failed" >&2
    exit 2
}
bash fuzz/make-corpora.sh "$build" >/dev/null

# A target ended by a finding leaves its scratch folder (qv-fuzz-<pid>) behind.
for stale in "${TMPDIR:-/tmp}"/qv-fuzz-*; do
    [ -d "$stale" ] || continue
    kill -0 "${stale##*-}" 2>/dev/null || rm -rf "$stale"
done

if (($# > 0)); then targets=("$@"); else mapfile -t targets <"$build/fuzz-targets.txt"; fi
mkdir -p "$build/logs"
seed_option=()
[ -z "${QV_FUZZ_SEED:-}" ] || seed_option=(-seed="$QV_FUZZ_SEED")

total_findings=0
summary=()
for target in "${targets[@]}"; do
    findings=$build/findings/$target
    log=$build/logs/$target.log
    rm -rf "$findings"
    mkdir -p "$findings" "$build/corpus/$target"
    : >"$log"
    # Dictionaries of the formats' keywords (fuzz/dicts/).
    case $target in
        fuzz_config | fuzz_run | fuzz_check) dict=(-dict=fuzz/dicts/config.dict) ;;
        fuzz_grammar) dict=(-dict=fuzz/dicts/grammar.dict) ;;
        fuzz_lexicon | fuzz_phone_rules | fuzz_model) dict=(-dict=fuzz/dicts/language-files.dict) ;;
        *) dict=() ;;
    esac
    executions=0
    left=$seconds
    runs=0
    while ((left > 0)); do
        start=$SECONDS
        status=0
        "$build/bin/$target" "$build/corpus/$target" -max_total_time="$left" -rss_limit_mb=2048 -timeout=10 \
            -print_final_stats=1 -artifact_prefix="$findings/" "${seed_option[@]}" "${dict[@]}" >>"$log" 2>&1 || status=$?
        # The last run's count: "stat::number_of_executed_units: N"
        # (or "Done N runs" when the stats are missing).
        count=$(grep -a 'stat::number_of_executed_units:' "$log" | tail -n 1 | awk '{print $2}')
        [ -n "$count" ] || count=$(grep -aoE '^Done [0-9]+ runs' "$log" | tail -n 1 | awk '{print $2}')
        executions=$((executions + ${count:-0}))
        # Each run appends its own stat line; count only the new one.
        sed -i 's/^stat::number_of_executed_units:/counted::number_of_executed_units:/' "$log"
        left=$((left - (SECONDS - start)))
        runs=$((runs + 1))
        ((status != 0 && runs <= restarts)) || break
    done
    found=$(find "$findings" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
        -o -name 'oom-*' \) | wc -l)
    if ((status != 0 && found == 0)); then found=1; fi  # a failure without an artifact still counts
    total_findings=$((total_findings + found))
    summary+=("$(printf '%-22s %8d s %12d executions %4d findings' "$target" "$((seconds - left))" "$executions" "$found")")
    echo "${summary[-1]}"
    if ((found > 0)); then
        find "$findings" -maxdepth 1 -type f -printf '    %p\n'
        grep -a -m 3 -E '^==[0-9]+==ERROR|^SUMMARY|runtime error|ALARM|out-of-memory|terminate called' "$log" |
            sed 's/^/    /' || true
    fi
done

echo
echo "campaign: $seconds s per target, logs in $build/logs/, findings in $build/findings/"
printf '%s\n' "${summary[@]}"
((total_findings == 0)) || { echo "campaign: $total_findings finding(s)" >&2; exit 1; }
