// Letter-to-sound rules: onewphone.list and one rule-tree file per letter.
//
// rules.txt holds ordered rules per letter; the first rule whose conditions
// all hold gives the phone. They are compiled into the preorder tree of
// "<letter>.olmdtpm" (see formats/phone_set.h): a rule with conditions
// c1..cn becomes nested questions whose no-branches continue with the next
// rule, and a letter without a matching rule ends in a fail leaf.
#include <algorithm>
#include <set>

#include "formats/byte_order.h"
#include "formats/phone_set.h"
#include "tools/langkit/langkit.h"

namespace langkit {

namespace {

namespace ps = formats::phone_set;

// Turns phoneset.txt and rules.txt into a phone list and one question tree per letter, and applies
// those trees to words. build_rules first gives letters and attributes their codes, then numbers
// the phones, parses the conditions into codes and lets emit_rules flatten each letter's rules
// into bytes, kept both in the result and as output files. transcribe walks the same trees from
// left to right, because the attributes of phones already chosen are features of the next letter.
// Its feature order and its code for an empty position must stay equal to those build_rules uses.
constexpr std::size_t max_tree_bytes = 1u << 20;

// Features run from 0 to 11: 0 to 3 are prev4 to prev1, 4 to 7 are next1 to next4, 8 to 11 are
// hist4 to hist1. values holds at least one code, since build_rules refuses an empty value.
struct condition {
    int feature;
    std::vector<std::uint8_t> values;
};

// The phone is an index into phone_names of the result, not a code of the inventory.
struct rule {
    std::vector<condition> conditions;
    int phone;
};

// Appends the rules from index on: the question headers of one rule, its leaf, then one no-branch
// per condition, the innermost first. Each no-branch is a full copy of the remaining rules, so the
// size multiplies by the number of conditions: twenty rules of two conditions each would end in
// 2^20 fail leaves.
void emit_rules(const std::vector<rule>& rules, std::size_t index, std::vector<std::uint8_t>& tree,
                const std::string& letter_name) {
    // Tested at each call, so that the multiplying recursion stops soon after the limit is passed
    // instead of filling the memory.
    if (tree.size() > max_tree_bytes)
        throw source_error("rules.txt", 0, "the rules of letter " + letter_name + " make a tree above 1 MiB");
    if (index == rules.size()) {
        tree.push_back(ps::node_fail);
        return;
    }
    // Conditions of rule `index`, nested; every no-branch is the rest.
    const rule& r = rules[index];
    // A single rule with feature 4, value 2 and phone 7 gives node_question 4 1 2, node_leaf 7,
    // node_fail.
    for (const auto& c : r.conditions) {
        tree.push_back(ps::node_question);
        tree.push_back(static_cast<std::uint8_t>(c.feature));
        // The count takes one byte; build_rules limits it to max_question_values beforehand.
        tree.push_back(static_cast<std::uint8_t>(c.values.size()));
        tree.insert(tree.end(), c.values.begin(), c.values.end());
    }
    tree.push_back(ps::node_leaf);
    tree.push_back(static_cast<std::uint8_t>(r.phone));
    // A rule without conditions always holds: later rules are unreachable.
    for (std::size_t k = 0; k < r.conditions.size(); ++k) emit_rules(rules, index + 1, tree, letter_name);
}

}  // namespace

// Needs both source files or neither; with neither, the result comes back as constructed and out
// is untouched. A source_error can leave out partly filled, as the phone list is stored before the
// rules are read.
rules_result build_rules(const std::string& folder, const phone_inventory& inv, file_set& out) {
    rules_result result;
    std::vector<source_line> phone_lines, rule_lines;
    bool have_set = read_source_lines(folder + "/phoneset.txt", phone_lines);
    bool have_rules = read_source_lines(folder + "/rules.txt", rule_lines);
    if (!have_set && !have_rules) return result;
    if (!have_set) throw source_error("phoneset.txt", 0, "required with rules.txt");
    if (!have_rules) throw source_error("rules.txt", 0, "required with phoneset.txt");
    result.present = true;

    // Codes of LNG-14.bin as the phone set counts them: letters from 0, then
    // the four attribute names.
    const int letters = static_cast<int>(inv.letters.size());
    // Letters and attributes share one range of codes: 26 letters take 0 to 25 and the attributes
    // 26 to 29, with NO_ATTRIBUTE at 29. The codes are later cut to one byte, so the limit is
    // enforced before any is given out.
    if (letters + ps::attribute_count > ps::max_codes)
        throw source_error("letters.txt", 0,
                           "more than " + std::to_string(ps::max_codes - ps::attribute_count) +
                               " letters do not fit a phone set");
    for (int i = 0; i < letters; ++i) result.letter_code[inv.letters[i]] = i;
    std::map<std::string, int> attribute_code;
    for (int a = 0; a < ps::attribute_count; ++a) attribute_code[ps::attribute_names[a]] = letters + a;
    result.no_attribute_code = letters + ps::attribute_count - 1;   // NO_ATTRIBUTE, the last name

    std::string list;
    std::map<std::string, int> phone_number;
    for (const auto& line : phone_lines) {
        auto f = split_blanks(line.text);
        if (f.size() != 2) throw source_error("phoneset.txt", line.number, "expected PHONE ATTRIBUTE");
        auto a = attribute_code.find(f[1]);
        if (a == attribute_code.end())
            throw source_error("phoneset.txt", line.number, "attribute " + f[1] + " is not VOICED, UNVOICED, SHORT_PAUSE or NO_ATTRIBUTE");
        if (phone_number.count(f[0])) throw source_error("phoneset.txt", line.number, "phone " + f[0] + " is listed twice");
        if (result.phone_names.size() >= static_cast<std::size_t>(ps::max_phones))
            throw source_error("phoneset.txt", line.number,
                               "more than " + std::to_string(ps::max_phones) + " phones");
        std::string name = f[0];
        // An underscore joins several phones in one entry: K_S is looked up as K and as S. Empty
        // parts are skipped, so doubled or outer underscores pass.
        for (std::size_t start = 0; start < name.size();) {
            std::size_t end = name.find('_', start);
            if (end == std::string::npos) end = name.size();
            std::string part = name.substr(start, end - start);
            if (!part.empty() && !inv.phone_codes.count(part))
                throw source_error("phoneset.txt", line.number, "phone " + part + " is not in phones.txt");
            start = end + 1;
        }
        // The number is taken before the name is appended, which makes it the index into both
        // phone_names and phone_attribute. The key keeps its underscores, because rules.txt names
        // the phone in that form.
        phone_number[name] = static_cast<int>(result.phone_names.size());
        std::replace(name.begin(), name.end(), '_', ' ');
        result.phone_names.push_back(name);
        result.phone_attribute.push_back(a->second);
        // The list file gets the name as written in the source, while phone_names holds it with
        // blanks that transcribe can split.
        list += f[0] + " " + f[1] + "\n";
    }
    out[ps::phone_list_file] = list;

    std::map<unsigned char, std::vector<rule>> by_letter;
    for (const auto& line : rule_lines) {
        auto f = split_blanks(line.text);
        // This line is a switch and not a rule; it may stand anywhere in the file.
        if (f.size() == 1 && f[0] == "@against-rules") {
            result.lexicon_against_rules = true;
            continue;
        }
        if (f.size() < 3 || f[f.size() - 2] != "->")
            throw source_error("rules.txt", line.number, "expected LETTER [CONDITION ...] -> PHONE");
        if (f[0].size() != 1 || !result.letter_code.count(static_cast<unsigned char>(f[0][0])))
            throw source_error("rules.txt", line.number, "letter '" + f[0] + "' is not in letters.txt");
        auto p = phone_number.find(f.back());
        if (p == phone_number.end()) throw source_error("rules.txt", line.number, "phone " + f.back() + " is not in phoneset.txt");
        rule r;
        r.phone = p->second;
        // The bounds leave out the letter in front and the arrow and phone at the end: in "a
        // next1=b -> K" only index 1 is a condition.
        for (std::size_t i = 1; i + 2 < f.size(); ++i) {
            const std::string& c = f[i];
            std::size_t eq = c.find('=');
            std::string key = c.substr(0, eq);
            // Without an equals sign key is the whole word, so eq is tested too. The length test
            // must come before key[4] is read.
            if (eq == std::string::npos || key.size() != 5 || key[4] < '1' || key[4] > '4')
                throw source_error("rules.txt", line.number, "condition " + c + " is not prevN=, nextN= or histN= (N = 1 ... 4)");
            int n = key[4] - '0';
            std::string kind = key.substr(0, 4);
            condition cond;
            // The numbers follow the order in which transcribe fills its features: prev1 is 3,
            // next1 is 4 and hist1, the latest phone's attribute, is 11.
            if (kind == "prev") cond.feature = 4 - n;
            else if (kind == "next") cond.feature = 3 + n;
            else if (kind == "hist") cond.feature = 12 - n;
            else throw source_error("rules.txt", line.number, "condition " + c + " is not prevN=, nextN= or histN= (N = 1 ... 4)");
            std::string values = c.substr(eq + 1);
            // Running up to and including the size makes an empty value visible: "prev1=" and
            // "prev1=a," both reach the error below, where a plain less-than would let them
            // through.
            for (std::size_t s = 0; s <= values.size();) {
                std::size_t e = values.find(',', s);
                if (e == std::string::npos) e = values.size();
                std::string v = values.substr(s, e - s);
                s = e + 1;
                int code;
                // "#" stands for a position outside the word. In a hist condition it also matches
                // a phone whose attribute is NO_ATTRIBUTE, because both share one code.
                if (v == "#") code = result.no_attribute_code;
                else if (kind == "hist" && attribute_code.count(v)) code = attribute_code[v];
                else if (kind != "hist" && v.size() == 1 && result.letter_code.count(static_cast<unsigned char>(v[0])))
                    code = result.letter_code[static_cast<unsigned char>(v[0])];
                else throw source_error("rules.txt", line.number, "value '" + v + "' of " + key + " is unknown");
                cond.values.push_back(static_cast<std::uint8_t>(code));
            }
            if (cond.values.size() > ps::max_question_values)
                throw source_error("rules.txt", line.number,
                                   "more than " + std::to_string(ps::max_question_values) + " values");
            r.conditions.push_back(cond);
        }
        // Appending keeps the order of the file, on which the choice of the first matching rule
        // depends.
        by_letter[static_cast<unsigned char>(f[0][0])].push_back(r);
    }

    std::set<std::string> names;
    for (unsigned char letter : inv.letters) {
        std::string name = ps::rule_file_stem(letter);
        if (name == "/" || name == "\\" || name == ":" || name == "*" || name == "?" || name == "\"" ||
            name == "<" || name == ">" || name == "|")
            throw source_error("letters.txt", 0, "letter '" + name + "' cannot name a rule file");
        std::vector<std::uint8_t> tree;
        // A letter without rules gets an empty vector here and so a tree of one fail node; its
        // file is still written.
        emit_rules(by_letter[letter], 0, tree, name);
        result.trees[letter] = tree;
        std::string file;
        // The size counts the tree alone, without the header. After it come the number of features
        // and, for each feature, the number of possible codes.
        formats::put_u32_le(file, static_cast<std::uint32_t>(tree.size()));
        formats::put_u8(file, ps::feature_count);
        for (int i = 0; i < ps::feature_count; ++i)
            formats::put_u8(file, static_cast<unsigned>(letters + ps::attribute_count));
        file.append(tree.begin(), tree.end());
        out[ps::rule_file_name(letter)] = file;
    }
    return result;
}

// Gives the inventory codes of the word's phones, or false when a letter is unknown, a tree has no
// answer or the result is too long. phones may then hold a partial result, so callers must go by
// the return value. An empty word succeeds with no phones.
bool transcribe(const rules_result& rules, const phone_inventory& inv, const std::string& word,
                std::vector<int>& phones) {
    phones.clear();
    std::string lower = word;
    // Only A to Z are lowered; other bytes must already be in the form the letter table has.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    std::vector<std::uint8_t> codes;
    for (unsigned char c : lower) {
        auto it = rules.letter_code.find(c);
        if (it == rules.letter_code.end()) return false;
        codes.push_back(static_cast<std::uint8_t>(it->second));
    }
    const std::uint8_t none = static_cast<std::uint8_t>(rules.no_attribute_code);
    // Before the first letter there are no phones, so hist conditions see the same code as "#".
    std::uint8_t history[4] = {none, none, none, none};
    std::string text;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        ps::feature_values features;
        for (int k = 0; k < 4; ++k) {
            // Signed, because the position can lie before the word: for the second letter and k =
            // 0 it is 1 - 4 = -3, which gives none.
            long before = static_cast<long>(i) - 4 + k;
            features[k] = before >= 0 ? codes[static_cast<std::size_t>(before)] : none;
            std::size_t after = i + 1 + static_cast<std::size_t>(k);
            features[4 + k] = after < codes.size() ? codes[after] : none;
            features[8 + k] = history[k];
        }
        auto tree = rules.trees.find(static_cast<unsigned char>(lower[i]));
        if (tree == rules.trees.end()) return false;
        int p = ps::walk_rule_tree(tree->second, features);
        // A negative number means that no rule matched; the upper bound protects the two lookups
        // by p below.
        if (p < 0 || p >= static_cast<int>(rules.phone_names.size())) return false;
        for (const auto& name : split_blanks(rules.phone_names[static_cast<std::size_t>(p)])) {
            auto code = inv.phone_codes.find(name);
            // build_rules has checked the names against its inventory, so 255 appears only when
            // another inventory is passed here.
            phones.push_back(code == inv.phone_codes.end() ? 255 : code->second);
        }
        // Moves the history by one per letter, not per phone: an entry that yields two phones
        // still adds one attribute. The newest sits at index 3, which is feature 11.
        history[0] = history[1], history[1] = history[2], history[2] = history[3];
        history[3] = static_cast<std::uint8_t>(rules.phone_attribute[static_cast<std::size_t>(p)]);
    }
    // At most 127 phones count as a success.
    return phones.size() < 128;
}

}  // namespace langkit
