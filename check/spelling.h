// The kit's spelling rules, for comparing what a person typed with the
// vocabulary: words are upper-case ASCII, the umlauts and the sharp s written
// out (Ä -> AE, Ö -> OE, Ü -> UE, ß -> SS), so "rollläden" is ROLLLAEDEN.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace check {

// The word as the kit spells it: ASCII letters upper-cased; ä ö ü ß (and
// their capitals) in UTF-8 or in Latin-1 written as AE OE UE SS; every other
// byte unchanged.
std::string fold_spelling(const std::string& word);

// Levenshtein distance (insert, delete, replace one byte each cost 1).
std::size_t edit_distance(const std::string& a, const std::string& b);

// Up to `limit` candidates closest to the word after folding both: a
// candidate equal to the folded word first, then those within an edit
// distance of max(2, length / 3), nearest first, ties in byte order. Work is
// linear in the number of candidates.
std::vector<std::string> closest_words(const std::string& word, const std::vector<std::string>& candidates,
                                       std::size_t limit = 3);

// The same over candidates folded once: pairs of (folded, as written).
std::vector<std::string> closest_words(const std::string& word,
                                       const std::vector<std::pair<std::string, std::string>>& folded_candidates,
                                       std::size_t limit = 3);
// The candidates with their folded spelling, for the form above.
std::vector<std::pair<std::string, std::string>> fold_candidates(const std::vector<std::string>& candidates);

// "`A`, `B` or `C`" for a message; "" for none.
std::string quoted_alternatives(const std::vector<std::string>& words, const char* last_joint = " or ");

// A name matches a pattern after folding both: with "*" or "?" the pattern is
// a glob over the whole name, otherwise a substring. An empty pattern matches
// every name.
bool matches_pattern(const std::string& pattern, const std::string& name);

}  // namespace check
