#!/bin/bash
# Builds the German benchmark kit from real words, once, and prints its
# directory on the last line of standard output.
#
# The words are all of Debian's wngerman list (/usr/share/dict/ngerman),
# upper-cased with the kit's spelling (Ä -> AE, Ö -> OE, Ü -> UE, ß -> SS);
# a word that does not fit the kit (a letter outside A-Z, more than 255
# letters, a pronunciation of more than 31 phones or with a sound the phone
# set lacks) is dropped and counted. The pronunciations come from espeak-ng's
# German voice, one process for the whole list, mapped onto the phone set of
# the sample kit (examples/kit/phones.txt, mapping of
# examples/kit/make_lexicon.py). The magic words and extensions are those of
# the sample kit. The model: 4,000 tied states, 2 sets, 8 mixtures,
# dimension 16.
#
# espeak-ng takes a few minutes over the whole list; its result and the kit
# are cached outside the source tree, in
# ${XDG_CACHE_HOME:-$HOME/.cache}/quorvel-bench/, keyed by a hash of this
# script, the word list, espeak-ng's version and the kit builder's sources.
#
# Usage: bench/make-german-kit.sh LANGKIT
# Needs: wngerman, espeak-ng (apt-get install wngerman espeak-ng).
set -euo pipefail
langkit=${1:?usage: make-german-kit.sh LANGKIT}
root=$(cd "$(dirname "$0")/.." && pwd)
list=/usr/share/dict/ngerman
for need in "$list" /usr/bin/espeak-ng; do
    [ -e "$need" ] || { echo "make-german-kit: $need missing (apt-get install wngerman espeak-ng)" >&2; exit 2; }
done

cache=${XDG_CACHE_HOME:-$HOME/.cache}/quorvel-bench
hash_of() { cat "$@" | sha256sum | cut -c1-16; }
sample="$root/examples/kit"
# The espeak-ng result depends on the list, the extra words and espeak-ng
# itself (bump the step name when the word selection below changes); the kit
# on that, this script, the phone mapping and the kit builder.
pron_key=$( { echo "wngerman words, espeak-ng -v de -q -x, one word a line: 1"
              hash_of "$list" "$sample/magic.txt" "$sample"/*.ext; espeak-ng --version; } | sha256sum | cut -c1-16)
kit_key=$( { echo "$pron_key"; hash_of "$0" "$sample/make_lexicon.py" "$sample/phones.txt" "$sample/letters.txt"
             hash_of "$root"/tools/langkit/*.cpp "$root"/tools/langkit/*.h "$root"/formats/*.h; } |
           sha256sum | cut -c1-16)
pron="$cache/german-pron-$pron_key"
work="$cache/german-kit-$kit_key"
kit="$work/kit"

if [ ! -f "$pron/mnemonics" ]; then
    mkdir -p "$cache"
    tmp=$(mktemp -d "$cache/german-pron.XXXXXX")
    # The spellings espeak-ng reads (one word per line, each its own
    # sentence) next to the kit's words: the list, then the sample kit's
    # magic words and extension words (already in the kit's spelling).
    python3 - "$list" "$sample" "$tmp" <<'PY'
import glob, os, re, sys
lst, sample, out = sys.argv[1:]
SPELL = str.maketrans({"ä": "ae", "ö": "oe", "ü": "ue", "Ä": "AE", "Ö": "OE", "Ü": "UE", "ß": "ss"})
fits = re.compile(r"[A-Z]{1,255}")
words, spellings, dropped = [], [], 0
with open(lst, encoding="utf-8") as f:
    for line in f:
        w = line.strip()
        if not w:
            continue
        kit_word = w.translate(SPELL).upper()
        if not fits.fullmatch(kit_word):
            dropped += 1
            continue
        words.append(kit_word)
        spellings.append(w)
extra = []
for line in open(os.path.join(sample, "magic.txt"), encoding="utf-8"):
    if not line.startswith("#"):
        extra += line.split()
for ext in sorted(glob.glob(os.path.join(sample, "*.ext"))):
    for line in open(ext, encoding="utf-8"):
        if line.startswith("#") or line.startswith("@"):
            continue
        extra += [t for t in line.split() if fits.fullmatch(t)]
for w in extra:
    words.append(w)
    spellings.append(w.lower())
with open(os.path.join(out, "kit-words"), "w") as f:
    f.write("".join(w + "\n" for w in words))
with open(os.path.join(out, "spellings"), "w", encoding="utf-8") as f:
    f.write("".join(s + ".\n" for s in spellings))
print(f"wngerman: {len(words) - len(extra)} words fit the kit, {dropped} dropped (letters outside A-Z after spelling)",
      file=sys.stderr)
PY
    echo "espeak-ng over $(wc -l < "$tmp/kit-words") words (one process; a few minutes, once)" >&2
    start=$(date +%s)
    espeak-ng -v de -q -x -f "$tmp/spellings" > "$tmp/mnemonics"
    echo "espeak-ng took $(( $(date +%s) - start )) s" >&2
    rm -rf "$pron"
    mv "$tmp" "$pron"
fi

if [ ! -f "$kit/LNG-12.bin" ]; then
    rm -rf "$work"
    mkdir -p "$work/src"
    # espeak-ng's mnemonics onto the phones, as the sample kit's
    # make_lexicon.py maps them (pauses inside long compounds, "_:", dropped
    # as well); words with a sound outside the phone set or with more than
    # 31 phones are dropped.
    PYTHONDONTWRITEBYTECODE=1 python3 - "$pron" "$sample" "$work/src" <<'PY'
import os, sys
pron, sample, out = sys.argv[1:]
sys.path.insert(0, sample)
import make_lexicon
make_lexicon.DROP.insert(0, "_:")
def phones_of(mnemonic, word):
    try:
        return make_lexicon.phones_of(mnemonic, word)
    except SystemExit:
        return None
words = open(os.path.join(pron, "kit-words")).read().split("\n")[:-1]
mnemonics = open(os.path.join(pron, "mnemonics"), encoding="utf-8", errors="replace").read().split("\n")[:-1]
if len(words) != len(mnemonics):
    sys.exit(f"espeak-ng gave {len(mnemonics)} lines for {len(words)} words")
lexicon, kept, seen, unmapped, too_long = [], [], set(), 0, 0
for w, m in zip(words, mnemonics):
    p = phones_of(m, w)
    if p is None:
        unmapped += 1
        continue
    if not 1 <= len(p) <= 31:
        too_long += 1
        continue
    entry = w + " " + " ".join(p)
    if entry in seen:
        continue
    seen.add(entry)
    lexicon.append(entry)
    if w not in seen:
        seen.add(w)
        kept.append(w)
with open(os.path.join(out, "words.txt"), "w") as f:
    f.write("".join(w + "\n" for w in kept))
with open(os.path.join(out, "lexicon.dict"), "w") as f:
    f.write("".join(l + "\n" for l in lexicon))
print(f"pronunciations: {len(kept)} words kept ({len(lexicon)} entries); dropped {unmapped} with a sound "
      f"outside the phone set, {too_long} with more than 31 phones", file=sys.stderr)
PY
    cp "$sample/phones.txt" "$sample/letters.txt" "$sample/magic.txt" "$sample/extensions.txt" "$sample"/*.ext "$work/src/"
    cat > "$work/src/model.cfg" <<'CFG'
seed = 4711
sets = 2
states = 3
mixtures = 8
dimension = 16
tree = 1
tied_states = 4000
means = 32000
variances = 8000
CFG
    /usr/bin/time -f "quorvel-langkit: %e s, peak %M KiB" "$langkit" "$work/src" "$kit.tmp" >&2
    mv "$kit.tmp" "$kit"
fi
echo "$kit"
