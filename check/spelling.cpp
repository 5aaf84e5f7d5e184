/*
 * Compares words as typed with known words after bringing both to one spelling. Everything but
 * edit_distance and the message helper rests on fold_spelling: closest_words ranks folded
 * candidates by edit distance, and matches_pattern runs a glob or substring search over folded
 * text. Nothing is kept between calls, so a caller with many words to look up can fold the
 * candidates once with fold_candidates and pass the result each time.
 */
#include "check/spelling.h"

#include <algorithm>
#include <tuple>

#include "config/line_list.h"

namespace check {

namespace {

// The written-out form of an umlaut or sharp s: its UTF-8 second byte after
// 0xC3, or its Latin-1 byte.
const char* umlaut_spelling(unsigned char byte) {
    // One table serves both encodings: the UTF-8 second bytes lie below 0xC0 and the Latin-1 bytes
    // at 0xC4 or above, and fold_spelling checks the range.
    switch (byte) {
    case 0xA4: case 0x84: case 0xE4: case 0xC4: return "AE";
    case 0xB6: case 0x96: case 0xF6: case 0xD6: return "OE";
    case 0xBC: case 0x9C: case 0xFC: case 0xDC: return "UE";
    case 0x9F: case 0xDF: return "SS";
    default: return nullptr;
    }
}

bool glob_match(const std::string& pattern, const std::string& name) {
    // Iterative glob with one back-tracking point per star: linear in
    // practice, never exponential.
    std::size_t p = 0, n = 0, star = std::string::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string::npos) {
            // On a mismatch the latest star takes one more byte and matching restarts behind it.
            // `A*B` against `ACBB` first pairs the B with the third byte, finds a byte left over,
            // and retries with the fourth.
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Trailing stars may match nothing; other left-over pattern bytes mean the name was too short.
    return p == pattern.size();
}

}  // namespace

std::string fold_spelling(const std::string& word) {
    std::string folded;
    folded.reserve(word.size());
    for (std::size_t i = 0; i < word.size(); ++i) {
        const auto byte = static_cast<unsigned char>(word[i]);
        if (byte == 0xC3 && i + 1 < word.size()) {
            // A second byte of 0xC0 or above is no UTF-8 continuation. In 0xC3 0xE4 the first byte
            // is copied and the second becomes AE on the next round.
            if (const char* spelled = umlaut_spelling(static_cast<unsigned char>(word[i + 1]));
                spelled && static_cast<unsigned char>(word[i + 1]) < 0xC0) {
                folded += spelled;
                ++i;
                continue;
            }
        }
        if (byte >= 0xC4) {
            if (const char* spelled = umlaut_spelling(byte)) {
                folded += spelled;
                continue;
            }
        }
        folded += word[i];
    }
    return config::upper_case(std::move(folded));
}

// Keeps one row of the table: after round i, row[j] is the distance between the first i bytes of a
// and the first j of b. `diagonal` carries the previous row's entry at j - 1, which has been
// overwritten by then.
std::size_t edit_distance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::vector<std::pair<std::string, std::string>> fold_candidates(const std::vector<std::string>& candidates) {
    std::vector<std::pair<std::string, std::string>> folded;
    folded.reserve(candidates.size());
    for (const std::string& candidate : candidates) folded.emplace_back(fold_spelling(candidate), candidate);
    return folded;
}

std::vector<std::string> closest_words(const std::string& word,
                                       const std::vector<std::pair<std::string, std::string>>& folded_candidates,
                                       std::size_t limit) {
    const std::string folded = fold_spelling(word);
    // Short words get a reach of 2; 12 folded bytes give 4.
    const std::size_t reach = std::max<std::size_t>(2, folded.size() / 3);
    std::vector<std::tuple<std::size_t, std::string>> near;
    for (const auto& [other, candidate] : folded_candidates) {
        // Lengths further apart than the reach cannot be within it.
        const std::size_t gap = other.size() > folded.size() ? other.size() - folded.size() : folded.size() - other.size();
        if (gap > reach) continue;
        const std::size_t distance = edit_distance(folded, other);
        if (distance <= reach) near.emplace_back(distance, candidate);
    }
    // Tuples order by distance, then by the candidate as written.
    std::sort(near.begin(), near.end());
    std::vector<std::string> result;
    for (const auto& [distance, candidate] : near) {
        if (result.size() == limit) break;
        // Drops only the word exactly as typed; a candidate that differs from it yet folds alike
        // stays, at distance 0.
        if (candidate == word) continue;
        if (std::find(result.begin(), result.end(), candidate) == result.end()) result.push_back(candidate);
    }
    return result;
}

std::vector<std::string> closest_words(const std::string& word, const std::vector<std::string>& candidates,
                                       std::size_t limit) {
    return closest_words(word, fold_candidates(candidates), limit);
}

std::string quoted_alternatives(const std::vector<std::string>& words, const char* last_joint) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) text += i + 1 == words.size() ? last_joint : ", ";
        text += "`" + words[i] + "`";
    }
    return text;
}

bool matches_pattern(const std::string& pattern, const std::string& name) {
    if (pattern.empty()) return true;
    const std::string folded_pattern = fold_spelling(pattern);
    const std::string folded_name = fold_spelling(name);
    if (folded_pattern.find_first_of("*?") != std::string::npos) return glob_match(folded_pattern, folded_name);
    return folded_name.find(folded_pattern) != std::string::npos;
}

}  // namespace check
