// Phone set and letter-to-sound rules.
#include "netcomp/phone_set.h"

#include <cctype>
#include <cstring>
#include <new>

#include "netcomp/model_data.h"
#include "formats/phone_set.h"

namespace {

int attribute_number(const std::string& name) {
    for (int a = 0; a < 4; ++a)
        if (name == phone_set_format::attribute_names[a]) return a;
    return -1;
}

// Rule file name of a letter; three letters cannot be file names as they are.
std::string rule_file_name(char letter) {
    switch (letter) {
    case '\'': return "up";
    case '-': return "dash";
    case '.': return "dot";
    default: return std::string(1, letter);
    }
}

std::uint32_t read_u32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

int load(phone_set& set, const std::string& directory) {
    set.directory = directory;
    set.letter_codes.fill(255);
    set.attribute_codes.fill(255);

    std::vector<std::uint8_t> bytes;
    if (!read_binary_file(directory + "/LNG-14.bin", bytes)) return 4;
    std::vector<std::string> letters = split_tokens(bytes);
    if (letters.size() > static_cast<std::size_t>(max_phone_set_codes)) return 3;
    for (const std::string& token : letters) {
        int code = set.code_count++;
        int attribute = attribute_number(token);
        if (attribute >= 0) set.attribute_codes[attribute] = static_cast<std::uint8_t>(code);
        else if (token.size() == 1) set.letter_codes[static_cast<std::uint8_t>(token[0])] = static_cast<std::uint8_t>(code);
        else return 3;
    }

    if (!read_binary_file(directory + "/" + phone_set_format::phone_list_file, bytes)) return 4;
    std::vector<std::string> pairs = split_tokens(bytes);
    if (pairs.size() % 2 != 0) return 3;
    if (pairs.size() / 2 > static_cast<std::size_t>(max_phone_set_phones)) return 3;
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        int attribute = attribute_number(pairs[i + 1]);
        if (attribute < 0) return 3;
        std::string name = pairs[i];
        for (char& c : name)
            if (c == '_') c = ' ';
        set.phone_names.push_back(name);
        set.phone_attributes.push_back(set.attribute_codes[attribute]);
    }

    for (int byte = 0; byte < 256; ++byte) {
        std::uint8_t code = set.letter_codes[byte];
        if (code == 255) continue;
        std::string path = directory + "/" + rule_file_name(static_cast<char>(byte)) + phone_set_format::rule_suffix;
        std::vector<std::uint8_t> rule;
        if (!read_binary_file(path, rule)) return 3;
        if (rule.size() < 5) return 3;
        std::uint64_t tree_size = read_u32(rule.data());
        std::uint64_t features = rule[4];
        if (rule.size() < 5 + features + tree_size) return 3;
        rule.resize(static_cast<std::size_t>(5 + features + tree_size));
        set.rule_files[code] = std::move(rule);
    }
    set.preloaded = 1;
    return 0;
}

// Walks the rule tree of one letter with its 12 feature values; the phone
// number, or -1 when the tree has no phone for them or is malformed.
int walk_rule_tree(const std::vector<std::uint8_t>& rule, const std::uint8_t (&features)[12]) {
    if (rule.size() < 5) return -1;
    std::size_t tree_start = 5 + std::size_t(rule[4]);
    std::size_t end = rule.size();
    std::size_t pos = tree_start;
    for (;;) {
        if (pos >= end) return -1;
        std::uint8_t kind = rule[pos];
        if (kind == phone_set_format::node_leaf) {
            if (pos + 1 >= end) return -1;
            return rule[pos + 1];
        }
        if (kind != phone_set_format::node_question) return -1;
        if (pos + 2 >= end) return -1;
        std::uint8_t feature = rule[pos + 1];
        std::size_t count = rule[pos + 2];
        if (pos + 3 + count > end) return -1;
        bool holds;
        if (feature == phone_set_format::no_feature) {
            holds = true;
        } else if (feature < phone_set_format::feature_count) {
            holds = std::memchr(rule.data() + pos + 3, features[feature], count) != nullptr;
        } else {
            return -1;
        }
        pos += 3 + count;
        if (holds) continue;
        // Skip the yes-subtree without recursion: `pending` subtrees remain.
        std::size_t pending = 1;
        while (pending > 0) {
            if (pos >= end) return -1;
            std::uint8_t k = rule[pos];
            if (k == phone_set_format::node_leaf) {
                pos += 2;
                --pending;
            } else if (k == phone_set_format::node_fail) {
                pos += 1;
                --pending;
            } else if (k == phone_set_format::node_question) {
                if (pos + 2 >= end) return -1;
                pos += 3 + std::size_t(rule[pos + 2]);
                ++pending;
            } else {
                return -1;
            }
        }
    }
}

}  // namespace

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
        std::uint8_t features[12];
        for (int j = 0; j < 4; ++j) {
            features[j] = code_at(i - 4 + j);
            features[4 + j] = code_at(i + 1 + j);
            features[8 + j] = history[j];
        }
        std::uint8_t letter = set.letter_codes[static_cast<std::uint8_t>(lower[i])];
        if (letter == 255) return 1;
        int phone = walk_rule_tree(set.rule_files[letter], features);
        if (phone < 0 || phone >= static_cast<int>(set.phone_names.size())) return 1;
        const std::string& name = set.phone_names[phone];
        if (out.size() + name.size() + 2 > capacity) return 2;
        if (name.find_first_not_of(' ') != std::string::npos) {
            if (!out.empty()) out += ' ';
            out += name;
        }
        history[0] = history[1];
        history[1] = history[2];
        history[2] = history[3];
        history[3] = set.phone_attributes[phone];
    }
    return 0;
}

void phone_set_destroy(std::unique_ptr<phone_set>& set) { set.reset(); }
