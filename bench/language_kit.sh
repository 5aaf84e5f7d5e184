#!/bin/bash
# Network compiler on a realistic language kit: 100,000 lexicon words, 4,000
# tied states, two model sets, 8 mixtures per state, and a 40-command grammar.
# Prints the load, compile and write times of one run, the whole run next to
# merely reading the same input files, and the peak memory next to the size of
# the language files.
#
# Usage: bench/language_kit.sh [BUILD_DIR]   (default: build-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-bench"}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_language_kit slotgen quorvel-langkit bench_fastest -j2 >/dev/null

work="$build/bench-language-kit"
src="$work/src"
kit="$work/kit"
out="$work/out"
mkdir -p "$src" "$out"

# The kit is built once per build tree; bench/make-bench-kit.sh describes it.
if [ ! -f "$kit/LNG-12.bin" ]; then
    bash "$root/bench/make-bench-kit.sh" "$build/bin/quorvel-langkit" "$src" "$kit"
fi

# 40 commands of two to four words after a magic word, as the driver writes them.
awk 'BEGIN {
    split("B D F G H K L M N P R S T V W Z J C Y X", c, " ");
    split("A E I O U", v, " ");
    for (i = 0; i < 100; i++) syl[i] = c[int(i / 5) + 1] v[i % 5 + 1];
    printf "start( _Entry ).\n_Entry ---> BABABA ( ";
    for (k = 0; k < 40; k++) {
        if (k) printf " | ";
        for (j = 0; j < 2 + k % 3; j++) {
            n = (k * 2477 + j * 7919) % 100000;
            printf "%s%s ", syl[int(n / 10000) % 100] syl[int(n / 100) % 100], syl[n % 100];
        }
    }
    print ") ."
}' > "$work/grammar.txt"

inputs=$(ls "$kit"/LNG-1.bin "$kit"/LNG-[2-7].bin "$kit"/LNG-1[0-4].bin "$kit"/_*.bin 2>/dev/null)
bytes=$(cat $inputs | wc -c)

source "$root/bench/timing.sh"
fastest_program="$build/bin/bench_fastest"

cat $inputs > /dev/null   # warm the cache for both measurements
"$build/bin/bench_language_kit" "$kit/" "$work/grammar.txt" "$out"
read -r read_wall read_cpu <<< "$(fastest 7 cat $inputs)"
read -r run_wall run_cpu <<< "$(fastest 7 "$build/bin/slotgen" "$work/grammar.txt" "$out" "$kit/" "" 1 0 1 1 0 0 2)"
peak_kib=$(/usr/bin/time -f %M "$build/bin/slotgen" "$work/grammar.txt" "$out" "$kit/" "" 1 0 1 1 0 0 2 2>&1 >/dev/null | tail -1)

awk -v bytes="$bytes" -v files="$(echo $inputs | wc -w)" -v rw="$run_wall" -v rc="$run_cpu" \
    -v cw="$read_wall" -v cc="$read_cpu" -v peak="$peak_kib" 'BEGIN {
    printf "language files  %8.1f MiB (%d files)\n", bytes / 1048576, files
    printf "                    wall      cpu\n"
    printf "slotgen run     %8.3f %8.3f s\n", rw, rc
    printf "cat the inputs  %8.3f %8.3f s\n", cw, cc
    printf "ratio           %8.2f %8.2f (aim <= 2)\n", rw / (cw > 0 ? cw : 0.01), rc / (cc > 0 ? cc : 0.01)
    printf "slotgen peak    %8.1f MiB (aim <= %.1f MiB)\n", peak / 1024, bytes / 1048576 + 32
}'
