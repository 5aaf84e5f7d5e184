#!/bin/bash
# The whole compile on a real-sized German kit (bench/make-german-kit.sh:
# every word of wngerman with espeak-ng pronunciations, 4,000 tied states):
# quorvelcompiler with a 40-command configuration of real German commands,
# and slotgen on the same commands as a grammar, each next to `cat` of exactly
# the files it reads (found with strace). Fastest of several runs, wall and
# processor time, their ratios, and the peak memory next to the size of the
# language files. Prints figures; never fails on timing.
#
# Usage: bench/whole_compile.sh [BUILD_DIR]   (default: build-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-bench"}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target quorvelcompiler slotgen quorvel-langkit bench_fastest -j2 >/dev/null

kit=$(bash "$root/bench/make-german-kit.sh" "$build/bin/quorvel-langkit" | tail -1)
work="$build/bench-whole-compile"
rm -rf "$work"
mkdir -p "$work/out"
cd "$work"

# Forty commands a German home would be given, in the kit's spelling.
commands=(
    "LICHT AN" "LICHT AUS" "LICHT IM WOHNZIMMER AN" "LICHT IM WOHNZIMMER AUS"
    "LICHT IN DER KUECHE AN" "LICHT IN DER KUECHE AUS" "LAMPE IM FLUR AN" "LAMPE IM FLUR AUS"
    "HEIZUNG AN" "HEIZUNG AUS" "HEIZUNG WAERMER" "HEIZUNG KAELTER"
    "FENSTER OEFFNEN" "FENSTER SCHLIESSEN" "TUER OEFFNEN" "TUER SCHLIESSEN"
    "ROLLLADEN HOCH" "ROLLLADEN RUNTER" "MARKISE AUSFAHREN" "MARKISE EINFAHREN"
    "RADIO AN" "RADIO AUS" "RADIO LAUTER" "RADIO LEISER"
    "NAECHSTER SENDER" "MUSIK SPIELEN" "MUSIK ANHALTEN" "FERNSEHER EINSCHALTEN"
    "FERNSEHER AUSSCHALTEN" "KAFFEEMASCHINE STARTEN" "WASCHMASCHINE STARTEN" "STAUBSAUGER STARTEN"
    "STAUBSAUGER ANHALTEN" "GARAGE OEFFNEN" "GARAGE SCHLIESSEN" "ALARM EINSCHALTEN"
    "ALARM AUSSCHALTEN" "WECKER STELLEN" "WETTER VORLESEN" "ALLES AUS"
)
for command in "${commands[@]}"; do
    for word in $command; do
        grep -qx "$word" "$kit/LNG-41.bin" || { echo "whole_compile: $word is not a word of the kit" >&2; exit 2; }
    done
done
{
    printf '__ROOMSIZE:\n5\n__NOISE:\nTALKING\n__CONFIRMTIME:\nMODERATE\n__CONFIRMSOUND:\nYES\n'
    printf '__EXECSOUND:\nNO\n__DYNAMIC:\nMEDIUM\n__SPEAKERQUALITY_COMMANDS:\nLOW\n'
    printf '__SPEAKERQUALITY_ACTIVATION:\nHIGH\n__DISPLAY:\nSTANDARD\n__MAGIC WORD:\nHAUSGEIST\n'
    for k in "${!commands[@]}"; do printf '__COMMAND%d:\n%s\n' $((k + 1)) "${commands[$k]}"; done
} > device.cfg

# The same commands after the magic word as a grammar for slotgen.
{
    printf 'start( _Entry ).\n_Entry ---> HAUSGEIST ( '
    for k in "${!commands[@]}"; do printf '%s%s ' "$([ "$k" -gt 0 ] && echo '| ')" "${commands[$k]}"; done
    printf ') .\n'
} > grammar.txt

compiler=("$build/bin/quorvelcompiler" -d "$kit/" -c device.cfg -s SD)
"${compiler[@]}" > compile.log 2>&1 || { cat compile.log >&2; echo "whole_compile: the compile failed" >&2; exit 2; }
slotgen=("$build/bin/slotgen" grammar.txt out "$kit/" "" 1 0 1 1 0 0 2)
"${slotgen[@]}" > slotgen.log 2>&1 || { cat slotgen.log >&2; echo "whole_compile: slotgen failed" >&2; exit 2; }

# The regular files a run opens for reading (its own program and the system
# libraries aside): what `cat` reads for comparison.
inputs_of() {
    strace -f -qq -e trace=openat -o trace.txt "$@" > /dev/null 2>&1 || true
    grep -v 'O_WRONLY\|O_RDWR\|O_DIRECTORY\|= -1' trace.txt | sed -n 's/.*openat([^"]*"\([^"]*\)".*/\1/p' |
        grep -v '^/usr/\|^/lib\|^/etc/\|^/proc/\|^/sys/' | sort -u |
        while read -r f; do [ -f "$f" ] && echo "$f"; done
}
mapfile -t compiler_inputs < <(inputs_of "${compiler[@]}")
mapfile -t slotgen_inputs < <(inputs_of "${slotgen[@]}")

source "$root/bench/timing.sh"
fastest_program="$build/bin/bench_fastest"
size_of() { cat "$@" | wc -c; }
peak_of() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

cat "${compiler_inputs[@]}" "${slotgen_inputs[@]}" > /dev/null   # warm the cache
read -r cw cc <<< "$(fastest 31 "${compiler[@]}")"
read -r ccw ccc <<< "$(fastest 31 cat "${compiler_inputs[@]}")"
read -r sw sc <<< "$(fastest 31 "${slotgen[@]}")"
read -r scw scc <<< "$(fastest 31 cat "${slotgen_inputs[@]}")"
cpeak=$(peak_of "${compiler[@]}")
speak=$(peak_of "${slotgen[@]}")

awk -v kit="$(size_of "$kit"/*)" -v words="$(wc -l < "$kit/LNG-41.bin")" \
    -v cin="$(size_of "${compiler_inputs[@]}")" -v cfiles="${#compiler_inputs[@]}" \
    -v sinput="$(size_of "${slotgen_inputs[@]}")" -v sfiles="${#slotgen_inputs[@]}" \
    -v cw="$cw" -v cc="$cc" -v ccw="$ccw" -v ccc="$ccc" -v sw="$sw" -v sc="$sc" -v scw="$scw" -v scc="$scc" \
    -v cpeak="$cpeak" -v speak="$speak" 'function r(a, b) { return a / (b > 0 ? b : 0.001) }
    BEGIN {
    printf "German kit        %8.1f MiB, %d words\n", kit / 1048576, words
    printf "                          wall       cpu\n"
    printf "quorvelcompiler   %10.4f %9.4f s   (40 commands)\n", cw, cc
    printf "cat its inputs    %10.4f %9.4f s   (%d files, %.1f MiB)\n", ccw, ccc, cfiles, cin / 1048576
    printf "ratio             %10.2f %9.2f     (aim <= 1.5)\n", r(cw, ccw), r(cc, ccc)
    printf "slotgen           %10.4f %9.4f s\n", sw, sc
    printf "cat its inputs    %10.4f %9.4f s   (%d files, %.1f MiB)\n", scw, scc, sfiles, sinput / 1048576
    printf "ratio             %10.2f %9.2f     (aim <= 1.3)\n", r(sw, scw), r(sc, scc)
    printf "peak quorvelcompiler %7.1f MiB   (aim <= %.1f MiB: its language files + 16 MiB)\n",
           cpeak / 1024, cin / 1048576 + 16
    printf "peak slotgen         %7.1f MiB   (aim <= %.1f MiB)\n", speak / 1024, sinput / 1048576 + 16
}'
