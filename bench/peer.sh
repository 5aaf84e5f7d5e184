#!/bin/bash
# slotgen against a peer grammar compiler, sphinx_jsgf2fsg of Debian's
# sphinxbase-utils (JSGF to a word network, written as an FSG file; no
# lexicon, no triphones, no model subset), on the same command grammars over
# 3,000 words of the German kit (bench/make-german-kit.sh), in a kit of
# their own: the grammar in our grammar language and as JSGF, at 600 and
# 10,000 commands.
#
# Net work = fastest run minus the fastest run of the same program doing
# nothing (slotgen without arguments, sphinx_jsgf2fsg on an empty grammar),
# the two run in turn, so process start counts for neither. At 10,000
# commands slotgen stops at the device's output limit; the time to that
# failure counts. Prints the ratios and the growth per doubling from 600 to
# 10,000 commands; never fails on timing.
#
# Usage: bench/peer.sh [BUILD_DIR]   (default: build-bench)
# Needs: sphinxbase-utils (apt-get install sphinxbase-utils).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-bench"}
peer=$(command -v sphinx_jsgf2fsg) || { echo "peer: sphinx_jsgf2fsg missing (apt-get install sphinxbase-utils)" >&2; exit 2; }
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target slotgen quorvel-langkit bench_fastest -j2 >/dev/null

german=$(bash "$root/bench/make-german-kit.sh" "$build/bin/quorvel-langkit" | tail -1)
work="$build/bench-peer"
rm -rf "$work"
mkdir -p "$work/out" "$work/src"
cd "$work"

# A kit of 3,000 words of the German kit (every 100th of its list), with
# their pronunciations and the German kit's model: the vocabulary of the
# grammars, as the peer knows no more words than its grammar holds.
awk 'NR % 100 == 0 && n < 3000 { print; n++ }' "$german/LNG-41.bin" > words.txt
cp "$german/../src/"* src/
cp words.txt src/words.txt
awk 'NR == FNR { keep[$1] = 1; next } $1 in keep' words.txt "$german/../src/lexicon.dict" > src/lexicon.dict
"$build/bin/quorvel-langkit" src kit > /dev/null 2>&1 || { echo "peer: the 3,000-word kit was not built" >&2; exit 2; }
kit="$work/kit"

# N commands of one to three parts: mostly a word, sometimes a group of two
# alternative words or an optional word; the same commands in both languages.
# The numbers come from a generator of our own (Park and Miller's; its
# products stay below 2^53, exact in awk's doubles), not from awk's rand():
# mawk and gawk draw different sequences from the same seed, so the grammars
# (and the figures) depended on which awk the machine has.
make_grammars() {
    awk -v n="$1" -v ours="$2" -v jsgf="$3" 'BEGIN { seed = 4711 }
    function draw() { seed = (seed * 16807) % 2147483647; return seed / 2147483647 }
    { word[w++] = $0 }
    function pick() { return word[int(draw() * w)] }
    END {
        printf "start( _Entry ).\n_Entry ---> ( " > ours
        printf "#JSGF V1.0;\ngrammar commands;\npublic <commands> = ( " > jsgf
        for (c = 0; c < n; c++) {
            if (c) { printf " | " > ours; printf " | " > jsgf }
            parts = 1 + int(draw() * 3)
            for (p = 0; p < parts; p++) {
                kind = int(draw() * 8)
                if (kind == 0) {
                    a = pick(); b = pick()
                    printf "( %s | %s ) ", a, b > ours; printf "( %s | %s ) ", a, b > jsgf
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

source "$root/bench/timing.sh"
fastest_program="$build/bin/bench_fastest"

# Each program's runs alternate with its runs doing nothing (bench_fastest
# with two commands), so both fastest figures come from the same stretch of
# time: measured one after the other, a drift in the machine's load between
# the two stretches went wholly into the net work (once even below zero).
both() { "$fastest_program" 31 "$@" | tr '\n' ' '; }
printf '%9s %21s %7s %21s %17s %21s\n' commands "slotgen net wall, cpu" status "peer net wall, cpu" "ratio wall, cpu" \
    "nothing: slotgen, peer"
for n in 600 10000; do
    make_grammars "$n" "ours-$n.txt" "peer-$n.gram"
    status=0
    "$build/bin/slotgen" "ours-$n.txt" out "$kit/" "" 1 0 1 1 0 0 2 > /dev/null 2>&1 || status=$?
    "$peer" -jsgf "peer-$n.gram" -fsg "out/peer-$n.fsg" > /dev/null 2>&1 ||
        { echo "peer: sphinx_jsgf2fsg failed on $n commands" >&2; exit 2; }
    read -r ours_idle_w ours_idle_c ow oc <<< "$(both "$build/bin/slotgen" --- \
        "$build/bin/slotgen" "ours-$n.txt" out "$kit/" "" 1 0 1 1 0 0 2)"
    read -r peer_idle_w peer_idle_c pw pc <<< "$(both "$peer" -jsgf idle.gram -fsg out/idle.fsg --- \
        "$peer" -jsgf "peer-$n.gram" -fsg "out/peer-$n.fsg")"
    # Net work; at least a tenth of a millisecond (the figures are to the
    # microsecond), so that a ratio never divides by next to nothing.
    read -r onw onc pnw pnc <<< "$(awk -v ow="$ow" -v oc="$oc" -v pw="$pw" -v pc="$pc" -v oiw="$ours_idle_w" \
        -v oic="$ours_idle_c" -v piw="$peer_idle_w" -v pic="$peer_idle_c" '
        function net(a, b) { return a - b > 0.0001 ? a - b : 0.0001 }
        BEGIN { printf "%.4f %.4f %.4f %.4f", net(ow, oiw), net(oc, oic), net(pw, piw), net(pc, pic) }')"
    awk -v n="$n" -v s="$status" -v onw="$onw" -v onc="$onc" -v pnw="$pnw" -v pnc="$pnc" \
        -v oi="$ours_idle_w" -v pi="$peer_idle_w" 'BEGIN {
        printf "%9d %10.4f %10.4f %7d %10.4f %10.4f %8.1f %8.1f %10.4f %10.4f\n",
               n, onw, onc, s, pnw, pnc, pnw / onw, pnc / onc, oi, pi }'
    eval "net_wall_$n=$onw net_cpu_$n=$onc"
done
echo "aim: ratio >= 10 at 600 commands, >= 20 at 10,000 (slotgen's net work that many times less)"
awk -v sw="$net_wall_600" -v lw="$net_wall_10000" -v sc="$net_cpu_600" -v lc="$net_cpu_10000" 'BEGIN {
    d = log(10000 / 600) / log(2)
    printf "slotgen growth 600 -> 10,000 commands per doubling: %.2f wall, %.2f cpu (aim <= 2.2)\n",
           exp(log(lw / sw) / d), exp(log(lc / sc) / d)
}'
