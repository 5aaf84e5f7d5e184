// Phone set and letter-to-sound rules.
#include "netcomp/phone_set.h"

#include <cctype>
#include <new>

#include "formats/byte_order.h"
#include "formats/lexicon.h"
#include "formats/phone_set.h"
#include "formats/text_limits.h"
#include "netcomp/model_data.h"

namespace netcomp {

namespace {

namespace ps = formats::phone_set;

// Loads a directory of letter-to-sound data into a phone_set and uses it to spell a word as phone
// names. Loading goes in a fixed order: the letter list hands out the codes that the phone list's
// attributes and the per-letter rule trees are then stored under. Transcription walks one tree per
// letter, feeding it the neighbouring letters' codes and the attribute codes of the phones just
// chosen, so letters must be taken left to right.
int attribute_number(const std::string& name) {
    for (int a = 0; a < ps::attribute_count; ++a)
        if (name == ps::attribute_names[a]) return a;
    return -1;
}

// Returns 0 when loaded, 4 when either list cannot be read, and 3 for malformed content or a rule
// file that cannot be read.
int load(phone_set& set, const std::string& directory) {
    set.directory = directory;
    // 255 means "no code"; the rule loop below and phone_set_transcribe both test for it.
    set.letter_codes.fill(255);
    set.attribute_codes.fill(255);

    std::vector<std::uint8_t> bytes;
    if (!read_binary_file(directory + "/" + formats::lexicon::letters_file, bytes, formats::text_limits::phone_list_bytes)) return 4;
    std::vector<std::string> letters = split_tokens(bytes);
    if (letters.size() > static_cast<std::size_t>(ps::max_codes)) return 3;
    for (const std::string& token : letters) {
        // A code is the token's position in the list, with attributes and letters sharing one
        // numbering: a letter listed third gets 2. A repeated token uses up a number and the later
        // code wins.
        int code = set.code_count++;
        int attribute = attribute_number(token);
        if (attribute >= 0) set.attribute_codes[attribute] = static_cast<std::uint8_t>(code);
        else if (token.size() == 1) set.letter_codes[static_cast<std::uint8_t>(token[0])] = static_cast<std::uint8_t>(code);
        else return 3;
    }

    if (!read_binary_file(directory + "/" + ps::phone_list_file, bytes, formats::text_limits::phone_list_bytes)) return 4;
    std::vector<std::string> pairs = split_tokens(bytes);
    if (pairs.size() % 2 != 0) return 3;
    if (pairs.size() / 2 > static_cast<std::size_t>(ps::max_phones)) return 3;
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        int attribute = attribute_number(pairs[i + 1]);
        if (attribute < 0) return 3;
        std::string name = pairs[i];
        // Tokens cannot hold blanks, so the list writes them as underscores. A name of underscores
        // alone becomes blank, which transcription leaves out of its output.
        for (char& c : name)
            if (c == '_') c = ' ';
        set.phone_names.push_back(name);
        set.phone_attributes.push_back(set.attribute_codes[attribute]);
    }

    for (int byte = 0; byte < 256; ++byte) {
        std::uint8_t code = set.letter_codes[byte];
        if (code == 255) continue;
        std::vector<std::uint8_t> rule;
        if (!read_binary_file(directory + "/" + ps::rule_file_name(static_cast<unsigned char>(byte)), rule)) return 3;
        const auto tree_size = formats::read_u32_le(rule, 0);
        if (!tree_size || rule.size() < ps::rule_header_bytes) return 3;
        const std::uint64_t features = rule[4];
        // Summed in 64 bits, so a huge tree size cannot wrap round and pass the length check.
        const std::uint64_t end = ps::rule_header_bytes + features + *tree_size;
        if (rule.size() < end) return 3;
        // Only the tree is kept: the feature counts are not needed for a walk.
        rule.erase(rule.begin() + static_cast<std::ptrdiff_t>(end), rule.end());
        // The front goes last: `end` counts from the start of the whole file.
        rule.erase(rule.begin(), rule.begin() + static_cast<std::ptrdiff_t>(ps::rule_header_bytes + features));
        set.rule_trees[code] = std::move(rule);
    }
    set.preloaded = 1;
    return 0;
}

}  // namespace

// `out` is filled only after a complete load, so any failure leaves it null; 2 means out of
// memory.
int phone_set_load(std::unique_ptr<phone_set>& out, const std::string& directory) {
    out.reset();
    try {
        auto set = std::make_unique<phone_set>();
        int result = load(*set, directory);
        if (result != 0) return result;
        out = std::move(set);
        return 0;
    } catch (const std::bad_alloc&) {
        return 2;
    }
}

// Only the first blank-delimited word is used. Returns 1 when a letter has no code or its tree
// yields no valid phone, 2 when `capacity` is too small; `out` then keeps the phones found so far.
int phone_set_transcribe(const phone_set& set, const std::string& word, std::string& out, std::size_t capacity) {
    out.clear();
    std::size_t start = 0;
    while (start < word.size() && std::isspace(static_cast<unsigned char>(word[start]))) ++start;
    std::size_t stop = start;
    while (stop < word.size() && !std::isspace(static_cast<unsigned char>(word[stop]))) ++stop;
    std::string lower = word.substr(start, stop - start);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    const std::uint8_t none = set.attribute_codes[3];
    std::uint8_t history[4] = {none, none, none, none};
    const int length = static_cast<int>(lower.size());
    auto code_at = [&](int i) -> std::uint8_t {
        if (i < 0 || i >= length) return none;
        return set.letter_codes[static_cast<std::uint8_t>(lower[i])];
    };
    for (int i = 0; i < length; ++i) {
        ps::feature_values features;
        for (int j = 0; j < 4; ++j) {
            // For the "a" of "cat", slots 0 to 2 are `none`, 3 is "c", 4 is "t" and 5 to 7 are
            // `none`.
            features[j] = code_at(i - 4 + j);
            features[4 + j] = code_at(i + 1 + j);
            features[8 + j] = history[j];
        }
        std::uint8_t letter = set.letter_codes[static_cast<std::uint8_t>(lower[i])];
        if (letter == 255) return 1;
        int phone = ps::walk_rule_tree(set.rule_trees[letter], features);
        if (phone < 0 || phone >= static_cast<int>(set.phone_names.size())) return 1;
        const std::string& name = set.phone_names[phone];
        // The 2 covers a separator and one spare byte: with 5 characters written and a name of 3,
        // a capacity of 10 is just enough.
        if (out.size() + name.size() + 2 > capacity) return 2;
        if (name.find_first_not_of(' ') != std::string::npos) {
            if (!out.empty()) out += ' ';
            out += name;
        }
        // Oldest first. Blank phones enter the history too, since later letters' trees see them.
        history[0] = history[1];
        history[1] = history[2];
        history[2] = history[3];
        history[3] = set.phone_attributes[phone];
    }
    return 0;
}

void phone_set_destroy(std::unique_ptr<phone_set>& set) { set.reset(); }

}  // namespace netcomp
