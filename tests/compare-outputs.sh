#!/usr/bin/env bash
# Compares what two builds of the programs do, byte for byte: exit status,
# standard output, standard error and every file a run writes (SD directory,
# listing, slotgen output), on the same inputs. Meant for changes that must
# not change anything observable, such as a refactoring.
#
# Usage: tests/compare-outputs.sh BEFORE_REF [AFTER_BUILD_DIR]
#   BEFORE_REF       git commit to compare against. It is built here, in a
#                    temporary git worktree below build-compare/ (default build
#                    type, no tests, only quorvelcompiler, slotgen,
#                    quorvel-langkit and the sample kit); the build is kept in
#                    build-compare/build-<commit>/ for the next comparison. For
#                    a branch, the commit it started from is the usual choice:
#                        tests/compare-outputs.sh "$(git merge-base main HEAD)"
#   AFTER_BUILD_DIR  the build tree to check (default: build/); the same
#                    targets are brought up to date there first.
#
# The cases: the sample kit with examples/example.cfg and option variants,
# failing configurations (one per error status), the benchmark kit of
# bench/make-bench-kit.sh with a 40-command configuration, and slotgen on a
# few grammars. Every run of each build gets its own empty working directory
# and uses its own copy of the kits, built by that build's quorvel-langkit;
# paths given to the programs are relative, so both builds see the same text.
# The one line that must differ, the compile time stamp in the information
# text of boot5500.bin ("   compiled  : ..."), is masked.
#
# Prints one line per case ("same" or "DIFFERENT: what") and a summary. Exit
# status: 0 all same, 1 a difference, 2 the comparison could not run. The
# runs stay in build-compare/work/ for a closer look.
set -uo pipefail

usage() {
    echo "usage: tests/compare-outputs.sh BEFORE_REF [AFTER_BUILD_DIR]" >&2
    exit 2
}
[[ $# -ge 1 && $# -le 2 && -n $1 ]] || usage
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
compare=$root/build-compare
after=$(realpath -m "${2:-$root/build}")
jobs=$(nproc)
targets=(quorvelcompiler slotgen quorvel-langkit sample-kit)

die() {
    echo "compare-outputs: $*" >&2
    exit 2
}

commit=$(git -C "$root" rev-parse --verify --quiet "$1^{commit}") || die "$1 is not a commit"
before=$compare/build-$commit
mkdir -p "$compare"

# ---------------------------------------------------------------- builds
build_before() {
    [[ -f $before/compare.stamp ]] && return 0
    local source=$compare/source-$commit log=$compare/build-$commit.log
    echo "building $1 ($commit) in $before"
    git -C "$root" worktree remove --force "$source" >/dev/null 2>&1
    rm -rf "$source" "$before"
    git -C "$root" worktree add --detach "$source" "$commit" >"$log" 2>&1 || {
        cat "$log"
        die "no worktree for $commit"
    }
    local status=0
    { cmake -S "$source" -B "$before" -DQV_BUILD_TESTS=OFF &&
        cmake --build "$before" -j "$jobs" --target "${targets[@]}"; } >>"$log" 2>&1 || status=$?
    # The programs and the kit are all that is needed from now on.
    git -C "$root" worktree remove --force "$source" >/dev/null 2>&1
    if ((status)); then
        tail -30 "$log"
        die "the build of $commit failed (log: $log)"
    fi
    touch "$before/compare.stamp"
}
build_before "$1"
if [[ -f $after/CMakeCache.txt ]]; then
    cmake --build "$after" -j "$jobs" --target "${targets[@]}" >"$compare/after-build.log" 2>&1 ||
        { tail -30 "$compare/after-build.log"; die "the build in $after failed"; }
fi
for side in "$before" "$after"; do
    for program in quorvelcompiler slotgen quorvel-langkit; do
        [[ -x $side/bin/$program ]] || die "$side/bin/$program missing"
    done
    [[ -f $side/sample-kit/LNG-41.bin ]] || die "$side/sample-kit missing"
done

# ---------------------------------------------------------------- cases
work=$compare/work
rm -rf "$work"
mkdir -p "$work/before" "$work/after"
bin_of() { if [[ $1 == before ]]; then echo "$before/bin"; else echo "$after/bin"; fi; }

same=0
different=0
joined() {  # WHAT... as "a, b, c"
    local text
    printf -v text '%s, ' "$@"
    echo "${text%, }"
}
report() {  # NAME RESULT
    printf '%-40s %s\n' "$1" "$2"
    if [[ $2 == same* ]]; then same=$((same + 1)); else different=$((different + 1)); fi
}

# The information text of boot5500.bin holds the time of the run.
masked() {
    if [[ ${1##*/} == boot5500.bin ]]; then
        perl -0777 -pe 's/\A(.*\n   compiled  : )[^\n]*/$1<time stamp>/s' "$1"
    else
        cat "$1"
    fi
}

# Lists what differs between the directories A and B (every file, with
# boot5500.bin's time stamp masked), comma-separated; empty when nothing.
tree_differences() {
    local a=$1 b=$2 file found=()
    local files_a files_b
    files_a=$(cd "$a" && find . -type f | sort)
    files_b=$(cd "$b" && find . -type f | sort)
    if [[ $files_a != "$files_b" ]]; then
        found+=("file set ($(comm -3 <(echo "$files_a") <(echo "$files_b") | tr -d '\t' | head -3 | tr '\n' ' ' | sed 's/ $//'))")
    fi
    while read -r file; do
        [[ -z $file || ! -f $b/$file ]] && continue
        cmp -s <(masked "$a/$file") <(masked "$b/$file") || found+=("${file#./}")
    done <<<"$files_a"
    ((${#found[@]})) && joined "${found[@]}"
}

# case_run NAME EXPECTED PROGRAM ARGS...
# Runs PROGRAM of each build in <side>/NAME/run (a copy of the case's input
# folder $work/input/NAME when there is one) and compares the results.
# EXPECTED is the status the case is written for; a before build that ends
# otherwise is noted, since then the case may no longer test what it says.
case_run() {
    local name=$1 expected=$2 program=$3
    shift 3
    local side
    for side in before after; do
        local dir=$work/$side/$name
        mkdir -p "$dir/run"
        [[ -d $work/input/$name ]] && cp -R "$work/input/$name/." "$dir/run/"
        (cd "$dir/run" && "$(bin_of $side)/$program" "$@" </dev/null >"$dir/stdout" 2>"$dir/stderr")
        echo $? >"$dir/status"
    done
    local b=$work/before/$name a=$work/after/$name what=()
    local status_b status_a
    status_b=$(<"$b/status")
    status_a=$(<"$a/status")
    [[ $status_b == "$status_a" ]] || what+=("exit status $status_b before, $status_a after")
    cmp -s "$b/stdout" "$a/stdout" || what+=("standard output")
    cmp -s "$b/stderr" "$a/stderr" || what+=("standard error")
    local files
    files=$(tree_differences "$b/run" "$a/run")
    [[ -n $files ]] && what+=("$files")
    if ((${#what[@]})); then
        report "$name" "DIFFERENT: $(joined "${what[@]}")"
    elif [[ $status_b != "$expected" ]]; then
        report "$name" "same (note: status $status_b, the case expects $expected)"
    else
        report "$name" "same"
    fi
}

# input NAME FILE: standard input becomes FILE of the case's input folder.
input() {
    mkdir -p "$work/input/$1"
    cat >"$work/input/$1/$2"
}

# Kits of each build, made by its own quorvel-langkit: the sample kit of the
# build, the benchmark kit, and the benchmark kit with the magic words and
# their variants added to its words and lexicon (without them no command can
# compile against it).
for side in before after; do
    kits=$work/$side/kits
    mkdir -p "$kits"
    cp -R "$(dirname "$(bin_of $side)")/sample-kit" "$kits/sample"
    bash "$root/bench/make-bench-kit.sh" "$(bin_of $side)/quorvel-langkit" "$kits/bench-src" "$kits/bench" \
        >"$kits/bench.log" 2>&1 || die "$side: the benchmark kit was not built (see $kits/bench.log)"
    cp -R "$kits/bench-src" "$kits/magic-src"
    for word in $(<"$kits/magic-src/magic.txt"); do
        echo "$word" >>"$kits/magic-src/words.txt"
        echo "$word$(echo "$word" | tr 'A-Z' 'a-z' | sed 's/./ &/g')" >>"$kits/magic-src/lexicon.dict"
    done
    "$(bin_of $side)/quorvel-langkit" "$kits/magic-src" "$kits/magic" >"$kits/magic.log" 2>&1 ||
        die "$side: the benchmark kit with magic words was not built (see $kits/magic.log)"
done
for kit in sample bench magic; do
    files=$(tree_differences "$work/before/kits/$kit" "$work/after/kits/$kit")
    if [[ -n $files ]]; then report "kit $kit" "DIFFERENT: $files"; else report "kit $kit" "same"; fi
done

# From a case's run directory.
sample=../../kits/sample
bench=../../kits/bench/
magic=../../kits/magic/

# (a) The sample kit and the example configuration.
for name in example example-listing listing-only fuzzy-0 fuzzy-7 no-optimizer no-state-detection \
    no-arguments help missing-source bad-option; do
    input "$name" device.cfg <"$root/examples/example.cfg"
done
case_run example 0 quorvelcompiler -d "$sample" -c device.cfg -s SD
case_run example-listing 0 quorvelcompiler -d "$sample" -c device.cfg -s SD -u listing.txt
case_run listing-only 0 quorvelcompiler -d "$sample" -u listing.txt -s SD
case_run fuzzy-0 0 quorvelcompiler -d "$sample" -c device.cfg -s SD -z 0
case_run fuzzy-7 0 quorvelcompiler -d "$sample" -c device.cfg -s SD -z 7
case_run no-optimizer 0 quorvelcompiler -d "$sample" -c device.cfg -s SD -o
case_run no-state-detection 0 quorvelcompiler -d "$sample" -c device.cfg -s SD -n
case_run no-arguments 0 quorvelcompiler
case_run help 0 quorvelcompiler -h
case_run missing-source 19 quorvelcompiler -c device.cfg -s SD
case_run bad-option 3 quorvelcompiler -d "$sample" -c device.cfg -s SD -q
case_run missing-config 2 quorvelcompiler -d "$sample" -c missing.cfg -s SD
input unwritable-listing device.cfg <"$root/examples/example.cfg"
case_run unwritable-listing 12 quorvelcompiler -d "$sample" -c device.cfg -s SD -u no-such-folder/listing.txt

# Failing configurations on the sample kit, one per error; the number after
# the name is the status the configuration is written for.
failing() {  # NAME EXPECTED, configuration on standard input
    input "$1" device.cfg
    case_run "$1" "$2" quorvelcompiler -d "$sample" -c device.cfg -s SD
}
failing unknown-key 11 <<'EOF'
__NOSIE:
LOUD
__MAGIC WORD:
HAUSGEIST
__COMMAND1:
LICHT AN
EOF
failing bad-value 11 <<'EOF'
__NOISE:
DEAFENING
__MAGIC WORD:
HAUSGEIST
__COMMAND1:
LICHT AN
EOF
failing command-41 11 <<'EOF'
__MAGIC WORD:
HAUSGEIST
__COMMAND1:
LICHT AN
__COMMAND41:
LICHT AUS
EOF
failing six-word-phrase 8 <<'EOF'
__MAGIC WORD:
HAUSGEIST
__COMMAND1:
LICHT IM WOHNZIMMER AN LICHT AN
EOF
# (The last command of a file may have a second line: it is left out.)
failing two-phrase-lines 9 <<'EOF'
__MAGIC WORD:
HAUSGEIST
__COMMAND1:
LICHT AN
LICHT AUS
__COMMAND2:
KUECHE LICHT AN
EOF
failing no-magic-word 5 <<'EOF'
__COMMAND1:
LICHT AN
EOF
failing magic-word-not-in-table 15 <<'EOF'
__MAGIC WORD:
LICHT
__COMMAND1:
LICHT AN
EOF
failing command-is-magic-word 18 <<'EOF'
__MAGIC WORD:
HAUSGEIST
__COMMAND1:
HAUSGEIST
__COMMAND2:
LICHT AN
EOF
failing duplicate-command 13 <<'EOF'
__MAGIC WORD:
HAUSGEIST
__COMMAND1:
LICHT AN
__COMMAND2:
licht an
EOF
failing word-not-in-vocabulary 1 <<'EOF'
__MAGIC WORD:
HAUSGEIST
__COMMAND1:
LICHT QUORKSTEIN
EOF
failing bad-continuation 4 <<'EOF'
__MAGIC WORD:
HAUSGEIST
__COMMAND1:
LICHT \
AN
EOF

# (b) The benchmark kit: 40 commands of two to five words of its vocabulary.
bench_config() {
    printf '__MAGIC WORD:\nKELVIN\n'
    awk 'NR % 7 == 1 { w[++n] = $1 }
         END {
             for (k = 0; k < 40; k++) {
                 printf "__COMMAND%d:\n", k + 1
                 for (j = 0; j < 2 + k % 4; j++) printf "%s%s", j ? " " : "", w[(k * 13 + j * 29) % n + 1]
                 print ""
             }
         }' "$work/before/kits/bench-src/words.txt"
}
bench_config | input bench-40-commands device.cfg
bench_config | input bench-magic-40-commands device.cfg
# The benchmark kit has no pronunciation of its magic words: the network
# compiler refuses the grammar.
case_run bench-40-commands 1 quorvelcompiler -d "$bench" -c device.cfg -s SD
case_run bench-magic-40-commands 0 quorvelcompiler -d "$magic" -c device.cfg -s SD -z 5

# (c) slotgen alone: the 40 commands as a grammar on the benchmark kit with
# the driver's arguments, a small grammar on the sample kit with the other
# byte order, a grammar with a word outside the
# vocabulary, and no arguments.
{
    printf 'start( _Entry ).\n_Entry ---> BABABA ( '
    bench_config | awk '/^__COMMAND/ { getline; printf "%s%s ", n++ ? "| " : "", $0 }'
    printf ') .\n'
} | input slotgen-bench grammar.txt
mkdir -p "$work/input/slotgen-bench/out"
case_run slotgen-bench 0 slotgen grammar.txt out "$bench" "" 1 0 1 1 0 0 2
input slotgen-sample grammar.txt <<'EOF'
start( _Entry ).
_Entry ---> HAUSGEIST ( LICHT ( AN | AUS ) | KUECHE LICHT AN | RADIO ( LAUTER | LEISER ) ) .
EOF
mkdir -p "$work/input/slotgen-sample/out"
case_run slotgen-sample 0 slotgen grammar.txt out "$sample/" "" 1 0 1 0 0 0 2
input slotgen-unknown-word grammar.txt <<'EOF'
start( _Entry ).
_Entry ---> HAUSGEIST QUORKSTEIN .
EOF
mkdir -p "$work/input/slotgen-unknown-word/out"
case_run slotgen-unknown-word 1 slotgen grammar.txt out "$sample/" "" 1 0 1 1 0 0 2
case_run slotgen-no-arguments 3 slotgen

echo "$((same + different)) cases: $same same, $different different (runs in $work)"
((different == 0))
