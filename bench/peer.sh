#!/bin/bash
# slotgen against a peer grammar compiler, sphinx_jsgf2fsg of Debian's
# sphinxbase-utils (JSGF to a word network, written as an FSG file; no
# lexicon, no triphones, no model subset), on the same command grammars over
# 3,000 words of the German kit (bench/make-german-kit.sh): the grammar in
# our grammar language and as JSGF, at 600 and 10,000 commands.
#
# Net work = fastest run minus the fastest run of the same program doing
# nothing (slotgen without arguments, sphinx_jsgf2fsg on an empty grammar),
# so process start counts for neither. At 10,000 commands slotgen stops at
# the device's output limit; the time to that failure counts. Prints the
# ratios and the growth per doubling from 600 to 10,000 commands; never
# fails on timing.
#
# Usage: bench/peer.sh [BUILD_DIR]   (default: build-bench)
# Needs: sphinxbase-utils (apt-get install sphinxbase-utils).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-bench"}
peer=$(command -v sphinx_jsgf2fsg) || { echo "peer: sphinx_jsgf2fsg missing (apt-get install sphinxbase-utils)" >&2; exit 2; }
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target slotgen quorvel-langkit -j2 >/dev/null

kit=$(bash "$root/bench/make-german-kit.sh" "$build/bin/quorvel-langkit" | tail -1)
work="$build/bench-peer"
rm -rf "$work"
mkdir -p "$work/out"
cd "$work"

# 3,000 words of the kit, every 100th of its list.
awk 'NR % 100 == 0 && n < 3000 { print; n++ }' "$kit/LNG-41.bin" > words.txt

# N commands of one to four parts: a word, or a group of two or three
# alternative words, or an optional word; the same commands in both languages.
make_grammars() {
    awk -v n="$1" -v ours="$2" -v jsgf="$3" 'BEGIN { srand(4711) }
    { word[w++] = $0 }
    function pick() { return word[int(rand() * w)] }
    END {
        printf "start( _Entry ).\n_Entry ---> ( " > ours
        printf "#JSGF V1.0;\ngrammar commands;\npublic <commands> = ( " > jsgf
        for (c = 0; c < n; c++) {
            if (c) { printf " | " > ours; printf " | " > jsgf }
            parts = 1 + int(rand() * 4)
            for (p = 0; p < parts; p++) {
                kind = int(rand() * 4)
                if (kind == 0) {
                    a = pick(); b = pick(); x = pick()
                    printf "( %s | %s | %s ) ", a, b, x > ours; printf "( %s | %s | %s ) ", a, b, x > jsgf
                } else if (kind == 1) {
                    a = pick()
                    printf "[ %s ] ", a > ours; printf "[ %s ] ", a > jsgf
                } else {
                    a = pick()
                    printf "%s ", a > ours; printf "%s ", a > jsgf
                }
            }
        }
        print ") ." > ours
        print ");" > jsgf
    }' words.txt
}
printf '#JSGF V1.0;\ngrammar empty;\npublic <empty> = NOTHING;\n' > idle.gram

fastest() {
    local TIMEFORMAT="%3R %3U %3S"
    for _ in 1 2 3 4 5 6 7; do
        { time "$@" > /dev/null 2>&1; } 2>&1
    done | awk 'NR == 1 || $1 < wall { wall = $1 } NR == 1 || $2 + $3 < cpu { cpu = $2 + $3 }
                END { printf "%.4f %.4f", wall, cpu }'
}

read -r ours_idle_w ours_idle_c <<< "$(fastest "$build/bin/slotgen")"
read -r peer_idle_w peer_idle_c <<< "$(fastest "$peer" -jsgf idle.gram -fsg out/idle.fsg)"
printf 'nothing: slotgen %.4f s, sphinx_jsgf2fsg %.4f s (wall)\n' "$ours_idle_w" "$peer_idle_w"
printf '%9s %12s %12s %12s %12s %9s %9s\n' commands "slotgen" "status" "peer" "" "ratio" ""
printf '%9s %12s %12s %12s %12s %9s %9s\n' "" "net wall" "" "net wall" "net cpu" "wall" "cpu"
results=()
for n in 600 10000; do
    make_grammars "$n" "ours-$n.txt" "peer-$n.gram"
    status=0
    "$build/bin/slotgen" "ours-$n.txt" out "$kit/" "" 1 0 1 1 0 0 2 > /dev/null 2>&1 || status=$?
    "$peer" -jsgf "peer-$n.gram" -fsg "out/peer-$n.fsg" > /dev/null 2>&1 ||
        { echo "peer: sphinx_jsgf2fsg failed on $n commands" >&2; exit 2; }
    read -r ow oc <<< "$(fastest "$build/bin/slotgen" "ours-$n.txt" out "$kit/" "" 1 0 1 1 0 0 2)"
    read -r pw pc <<< "$(fastest "$peer" -jsgf "peer-$n.gram" -fsg "out/peer-$n.fsg")"
    line=$(awk -v n="$n" -v s="$status" -v ow="$ow" -v oc="$oc" -v pw="$pw" -v pc="$pc" \
        -v oiw="$ours_idle_w" -v oic="$ours_idle_c" -v piw="$peer_idle_w" -v pic="$peer_idle_c" '
        function net(a, b) { return a - b > 0.0005 ? a - b : 0.0005 }
        BEGIN {
            onw = net(ow, oiw); onc = net(oc, oic); pnw = net(pw, piw); pnc = net(pc, pic)
            printf "%9d %12.4f %12d %12.4f %12.4f %9.1f %9.1f | ours cpu %.4f\n",
                   n, onw, s, pnw, pnc, pnw / onw, pnc / onc, onc
        }')
    echo "${line%% |*}"
    results+=("$n ${line##*ours cpu } $(awk -v ow="$ow" -v oiw="$ours_idle_w" 'BEGIN { d = ow - oiw; printf "%.4f", d > 0.0005 ? d : 0.0005 }')")
done
echo "aim: ratio >= 10 at 600 commands, >= 20 at 10,000 (slotgen's net work that many times less)"
read -r _ small_cpu small_wall <<< "${results[0]}"
read -r _ large_cpu large_wall <<< "${results[1]}"
awk -v sw="$small_wall" -v lw="$large_wall" -v sc="$small_cpu" -v lc="$large_cpu" 'BEGIN {
    d = log(10000 / 600) / log(2)
    printf "slotgen growth 600 -> 10,000 commands per doubling: %.2f wall, %.2f cpu (aim <= 2.2)\n",
           exp(log(lw / sw) / d), exp(log(lc / sc) / d)
}'
