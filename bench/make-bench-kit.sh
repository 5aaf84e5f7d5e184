#!/bin/bash
# Writes the sources of the benchmark language kit and builds the kit with
# quorvel-langkit: 100,000 lexicon words (2,000 of them in the vocabulary),
# 4,000 tied states, two model sets, 8 mixtures per state. Shared by
# bench/language_kit.sh and tests/compare-outputs.sh, so that both work on the
# same kit.
#
# Usage: bench/make-bench-kit.sh LANGKIT SOURCE_DIR KIT_DIR
set -euo pipefail
langkit=${1:?usage: make-bench-kit.sh LANGKIT SOURCE_DIR KIT_DIR}
src=${2:?usage: make-bench-kit.sh LANGKIT SOURCE_DIR KIT_DIR}
kit=${3:?usage: make-bench-kit.sh LANGKIT SOURCE_DIR KIT_DIR}
mkdir -p "$src"

# Words of three consonant-vowel syllables, spoken letter by letter; every
# tenth word has a second pronunciation.
awk 'BEGIN {
    split("B D F G H K L M N P R S T V W Z J C Y X", c, " ");
    split("A E I O U", v, " ");
    for (i = 0; i < 100; i++) syl[i] = c[int(i / 5) + 1] v[i % 5 + 1];
    for (n = 0; n < 100000; n++) {
        w = syl[int(n / 10000) % 100] syl[int(n / 100) % 100] syl[n % 100];
        p = "";
        for (j = 1; j <= length(w); j++) p = p " " tolower(substr(w, j, 1));
        print w p;
        if (n % 10 == 0) print w p " a";
    }
}' > "$src/lexicon.dict"
echo "b d f g h k l m n p r s t v w z j c y x a e i o u" > "$src/phones.txt"
echo "A B C D E F G H I J K L M N O P Q R S T U V W X Y Z" > "$src/letters.txt"
awk '!seen[$1]++ { print $1; if (++n == 2000) exit }' "$src/lexicon.dict" > "$src/words.txt"
echo "KELVIN KELWIN KELVEN HELVIN KEVIN KALVIN KELVINO KELVA" > "$src/magic.txt"
cat > "$src/model.cfg" <<'CFG'
sets = 2
states = 3
mixtures = 8
dimension = 16
tied_states = 4000
means = 32000
variances = 8000
CFG
"$langkit" "$src" "$kit"
