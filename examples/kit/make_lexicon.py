#!/usr/bin/env python3
"""Makes words.txt and lexicon.dict of the sample kit from vocabulary.txt.

Run once by hand (needs espeak-ng); its output is committed as data, so the
build never runs espeak-ng. Every word is transcribed by espeak-ng's German
voice (`espeak-ng -v de -q -x`, phoneme mnemonics) from its real spelling and
mapped onto the fixed phone list of phones.txt: stress marks and pauses are
dropped, glottal stops too. A word whose transcription ends in schwa + n
("LAMPEN") gets a second, colloquial pronunciation without the schwa.
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# espeak-ng mnemonic -> phone of phones.txt; longest match first.
MAP = {
    "aI": "ai", "aU": "au", "OY": "oy", "E2": "eh",
    "a:": "aa", "A:": "aa", "e:": "ee", "E:": "ehh", "i:": "ii", "o:": "oo",
    "u:": "uu", "y:": "yy", "Y:": "oeoe", "2:": "oeoe",
    "a": "a", "A": "a", "e": "e", "E": "eh", "i": "i", "I": "ih", "o": "o",
    "O": "oh", "u": "u", "U": "uh", "y": "y", "Y": "yh", "W": "oe", "9": "oe",
    "@": "ax", "3": "ar",
    "p": "p", "b": "b", "t": "t", "d": "d", "k": "k", "g": "g", "f": "f",
    "v": "v", "w": "v", "s": "s", "z": "z", "S": "sh", "Z": "zh", "C": "ch",
    "x": "x", "h": "h", "m": "m", "n": "n", "N": "ng", "l": "l", "r": "r",
    "R": "r", "j": "j",
}
DROP = ["_!", "_|", "_", "'", ",", ";", " ", "\n"]


def phones_of(mnemonic, word):
    out, i = [], 0
    while i < len(mnemonic):
        for d in DROP:
            if mnemonic.startswith(d, i):
                i += len(d)
                break
        else:
            for size in (2, 1):
                piece = mnemonic[i:i + size]
                if len(piece) == size and piece in MAP:
                    out.append(MAP[piece])
                    i += size
                    break
            else:
                sys.exit(f"{word}: no phone for {mnemonic[i:]!r} in {mnemonic!r}")
    return out


def main():
    words, lexicon = [], []
    with open(os.path.join(HERE, "vocabulary.txt"), encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if not fields or fields[0].startswith("#"):
                continue
            word = fields[0]
            spelling = " ".join(fields[1:]) or word.lower()
            mnemonic = subprocess.run(["espeak-ng", "-v", "de", "-q", "-x", spelling],
                                      capture_output=True, text=True, check=True).stdout
            phones = phones_of(mnemonic, word)
            words.append(word)
            lexicon.append(f"{word} {' '.join(phones)}")
            if len(phones) > 2 and phones[-2:] == ["ax", "n"]:
                lexicon.append(f"{word} {' '.join(phones[:-2] + ['n'])}")
    with open(os.path.join(HERE, "words.txt"), "w", newline="\n") as f:
        f.write("".join(w + "\n" for w in words))
    with open(os.path.join(HERE, "lexicon.dict"), "w", newline="\n") as f:
        f.write("# Made by make_lexicon.py from espeak-ng's German voice; do not edit by hand.\n")
        f.write("".join(l + "\n" for l in lexicon))


if __name__ == "__main__":
    main()
