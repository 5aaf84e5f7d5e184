#!/usr/bin/env bash
# Fills the seed corpora BUILD_DIR/corpus/<target>/ (default build-fuzz) from
# the sample kit, kits built from the test kits' sources and from the model
# and rule variants in fuzz/seeds/, and the configurations of the examples and
# fuzz/seeds/config/. Seeds are named by their SHA-1, so running it again adds
# nothing twice and keeps what campaigns have found.
#
# Needs a fuzz build: cmake --build BUILD_DIR --target fuzz
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build-fuzz}
bin=$build/bin
corpus=$build/corpus
kits=$build/seed-kits
for program in quorvel-langkit quorvelcompiler qv-fuzz-grammar-seed; do
    [ -x "$bin/$program" ] || { echo "make-corpora: $bin/$program missing (build the 'fuzz' target first)" >&2; exit 1; }
done
[ -d "$build/sample-kit" ] || { echo "make-corpora: $build/sample-kit missing" >&2; exit 1; }

# The seed corpora are the seeds of readers that run under the sanitizers;
# the tools that make them need not report leaks of their own.
export ASAN_OPTIONS=detect_leaks=0

# add TARGET FILE: FILE's bytes become a seed of TARGET.
add() {
    mkdir -p "$corpus/$1"
    cp "$2" "$corpus/$1/$(sha1sum <"$2" | cut -c1-40)"
}

# frame NAME FILE: one file of a framed input (fuzz/fuzz_support.h).
frame() {
    printf '\0QVFILE:%s\n' "$1"
    [ -z "$2" ] || cat "$2"
}

rm -rf "$kits"
mkdir -p "$kits"
# build_kit NAME SOURCE_DIR...: the folders are laid over each other, later
# ones win, then quorvel-langkit builds $kits/NAME.
build_kit() {
    local name=$1
    shift
    mkdir -p "$kits/src-$name"
    for source in "$@"; do cp -r "$source"/. "$kits/src-$name/"; done
    "$bin/quorvel-langkit" "$kits/src-$name" "$kits/$name" >/dev/null
}
for variant in context cluster side; do
    mkdir -p "$kits/cfg-$variant"
    cp "fuzz/seeds/models/$variant.cfg" "$kits/cfg-$variant/model.cfg"
done
build_kit model-context examples/kit "$kits/cfg-context"
build_kit model-cluster examples/kit "$kits/cfg-cluster"
build_kit model-side examples/kit "$kits/cfg-side"
build_kit rules examples/kit fuzz/seeds/rules
for kit in basic limited listing; do
    build_kit "test-$kit" tests/grammar/kits/common "tests/grammar/kits/$kit"
done
cp -r "$build/sample-kit" "$kits/sample"
all_kits=(sample model-context model-cluster model-side rules test-basic test-limited test-listing)

# Configurations.
configs=(examples/example.cfg fuzz/seeds/config/*.cfg)
for cfg in "${configs[@]}"; do
    add fuzz_config "$cfg"
    add fuzz_run "$cfg"
    add fuzz_check "$cfg"
done

# Grammar texts the front end makes of the configurations (with and without
# the optimizer and the end-state stabilisation).
grammars=$kits/grammars
mkdir -p "$grammars"
n=0
for cfg in "${configs[@]}"; do
    for options in "" "-o" "-n" "-z 7"; do
        n=$((n + 1))
        # shellcheck disable=SC2086 # options are words
        if "$bin/qv-fuzz-grammar-seed" "$grammars/$n.txt" -d "$kits/sample/" -c "$cfg" $options >/dev/null 2>&1; then
            add fuzz_grammar "$grammars/$n.txt"
        fi
    done
done
for seed in fuzz/seeds/grammar/*; do add fuzz_grammar "$seed"; done

# A small grammar of the first words of a kit's word list.
kit_grammar() {
    local words
    mapfile -t words < <(grep -E '^[A-Z]+$' "$1/LNG-41.bin" | head -n 6)
    printf 'start( _Entry ).\n_Entry ---> ( %s | %s ) | _KO .\n_KO ---> ( %s [ %s | %s ] | %s ) .\n' \
        "${words[@]:0:6}"
}

framed=$kits/framed
mkdir -p "$framed"
for kit in "${all_kits[@]}"; do
    dir=$kits/$kit
    for file in LNG-41.bin LNG-22.bin; do [ ! -f "$dir/$file" ] || add fuzz_word_list "$dir/$file"; done
    [ ! -f "$dir/LNG-21.bin" ] || add fuzz_magic_table "$dir/LNG-21.bin"
    if [ -f "$dir/LNG-43.bin" ]; then
        add fuzz_extension_list "$dir/LNG-43.bin"
        # The files the list names (second word of a line).
        while read -r _ file _; do
            [ -z "$file" ] || [ ! -f "$dir/$file" ] || add fuzz_extension_file "$dir/$file"
        done < <(tr -d '\r' <"$dir/LNG-43.bin")
    fi
    [ "$kit" = sample ] && grammar=$grammars/1.txt || { grammar=$framed/$kit.grammar; kit_grammar "$dir" >"$grammar"; }

    # Lexicon: the three files and a grammar of the kit's words.
    {
        for file in LNG-12.bin LNG-13.bin LNG-14.bin; do frame "$file" "$dir/$file"; done
        frame grammar "$grammar"
    } >"$framed/$kit.lexicon"
    add fuzz_lexicon "$framed/$kit.lexicon"
    # Second pronunciations as extra words.
    { cat "$framed/$kit.lexicon"; frame options ""; printf '\003'; } >"$framed/$kit.lexicon-variants"
    add fuzz_lexicon "$framed/$kit.lexicon-variants"

    # Model: every model file of the kit, the absent ones removed; the side
    # models go to the output directory.
    if [[ $kit == sample || $kit == model-* ]]; then
        {
            for file in LNG-1.bin _qs.bin _qstbl.bin _tree.bin _treetbl.bin LNG-5.bin LNG-6.bin LNG-10.bin \
                LNG-11.bin fxweight.cb LNG-3.bin cls_center.bin ROM2cls.bin fxercb.bin fxenc.bin LNG-7.bin \
                LNG-2.bin LNG-4.bin scale.bin; do
                if [ -f "$dir/$file" ]; then frame "$file" "$dir/$file"; else frame "-$file" ""; fi
            done
            frame grammar "$grammar"
            # 8-bit model data (scale.bin) needs the device's 8-bit switches.
            [ ! -f "$dir/dim.bin" ] || for file in dim.bin mu.bin var.bin; do frame "out/$file" "$dir/$file"; done
            if [ -f "$dir/dim.bin" ] || [ -f "$dir/scale.bin" ]; then
                frame options ""
                printf '\001\000\001\001\001\001\002'
            fi
        } >"$framed/$kit.model"
        add fuzz_model "$framed/$kit.model"
    fi
done

# Phone set and rules: the rule kit with the rules on (lexicon mode 0), also
# for the transcription of words without a pronunciation.
dir=$kits/rules
{
    frame onewphone.list "$dir/onewphone.list"
    for file in "$dir"/*.olmdtpm; do frame "$(basename "$file")" "$file"; done
    for file in LNG-12.bin LNG-13.bin LNG-14.bin; do frame "$file" "$dir/$file"; done
    frame grammar "$grammars/1.txt"
} >"$framed/rules.phone-rules"
add fuzz_phone_rules "$framed/rules.phone-rules"
{ cat "$framed/rules.phone-rules"; frame options ""; printf '\001\001\001\001\000\000\000'; } >"$framed/rules.transcribed"
add fuzz_phone_rules "$framed/rules.transcribed"
{ cat "$framed/rules.phone-rules"; frame options ""; printf '\001\000\001\001\000\000\001'; } >"$framed/rules.closure"
add fuzz_phone_rules "$framed/rules.closure"

# Word index: the word list of a card written by the compiler, and word lists.
card=$kits/card
rm -rf "$card"
"$bin/quorvelcompiler" -d "$kits/sample/" -c examples/example.cfg -s "$card" >/dev/null
add fuzz_word_index "$card/boot5502.bin"
add fuzz_word_index "$kits/sample/LNG-41.bin"

# Card files: the sample card's own files (the target lays them over the same
# card, so these seed the mutations of each file), and a card without its
# switch file.
for file in boot5501.bin boot5502.bin boot5503.bin boot5516.bin boot5521.bin boot5500.bin; do
    frame "$file" "$card/$file" >"$framed/card.$file"
    add fuzz_card "$framed/card.$file"
done
frame -boot5516.bin "" >"$framed/card.no-switches"
add fuzz_card "$framed/card.no-switches"

for target in $(cat "$build/fuzz-targets.txt"); do
    printf '%-22s %3d seeds\n' "$target" "$(find "$corpus/$target" -type f 2>/dev/null | wc -l)"
done
