// Phrase tester and phrase enumerator.
#include "inspect/phrases.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "formats/card_files.h"

namespace inspect {

namespace {

// The separator depends on whether the text so far is empty, not on a position, so no separator
// stands before the first word or after the last. An empty list gives an empty text.
std::string join(const std::vector<std::string>& words, const char* separator = " ") {
    std::string text;
    for (const auto& w : words) {
        if (!text.empty()) text += separator;
        text += w;
    }
    return text;
}

// The pointer leads into decoded.table, so it holds only as long as the card lives and its
// extension list is unchanged. Null means that the card lists no values for this extension. If two
// groups had the same number, the first would be taken.
const extension_group* find_group(const card& decoded, std::uint16_t extension) {
    for (const auto& group : decoded.table.extensions)
        if (group.extension == extension) return &group;
    return nullptr;
}

// Whether place i of an extension command stands for an extension. Numbers of
// 256 and more are extension numbers unless they can only be word indices;
// the record's own extension place always is one.
bool is_extension_place(const card& decoded, const command_slot& slot, std::size_t i) {
    std::uint16_t place = slot.places[i];
    if (i == slot.extension_position) return true;
    if (place < 256) return false;
    // With 280 words on the card, place 300 cannot be a word index and counts as an extension even
    // without a group. With 400 words and no group 300, it is read as word 300.
    return find_group(decoded, place) != nullptr || place >= decoded.words.size();
}

// Compares a phrase with one extension slot, place by place; a single place that does not fit
// drops the whole slot. The lists words and indices run in parallel, and slot.places is read at
// each word's position, so it must be at least as long as the phrase.
std::optional<slot_match> match_extension_slot(const card& decoded, const command_slot& slot,
                                               const std::vector<std::string>& words,
                                               const std::vector<std::optional<std::uint16_t>>& indices) {
    slot_match match{slot.number, {}};
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (!is_extension_place(decoded, slot, i)) {
            // An empty index (a word the card does not know) is unequal to every place number, so
            // such a word fails here without a test of its own.
            if (indices[i] != slot.places[i]) return std::nullopt;
            continue;
        }
        // The value starts empty and stays so when the card has no group for this extension. The
        // place then takes whatever word was said, and describe and to_json report the value as
        // not listed.
        extension_value value{i + 1, slot.places[i], words[i], std::nullopt};
        if (const extension_group* group = find_group(decoded, slot.places[i])) {
            // When the card does list values, the word must be one of them; otherwise the slot
            // does not match at all. The first entry for a word decides its value.
            auto it = std::find_if(group->values.begin(), group->values.end(),
                                   [&](const auto& pair) { return indices[i] == pair.first; });
            if (it == group->values.end()) return std::nullopt;
            value.value = it->second;
        }
        match.extensions.push_back(std::move(value));
    }
    return match;
}

}  // namespace

// Members are built in the order of their declaration: the card is moved in first, then the
// network is built from decoded, then the automaton from both. Reordering the fields in the struct
// would build one from another that does not exist yet. The parameter c must not be read after the
// move.
inspected_card::inspected_card(card c)
    : decoded(std::move(c)), network(build_word_network(decoded)), automaton(network, decoded) {
    for (const std::string& word : decoded.words) spoken_words.insert(base_word(word));
}

// Looks each word up once and then tries every slot. Matches keep the order of the slot table,
// which matters because describe and to_json name the first match as the slot and the others as
// further ones.
std::vector<slot_match> match_slots(const card& decoded, const std::vector<std::string>& words) {
    std::vector<std::optional<std::uint16_t>> indices;
    for (const auto& w : words) indices.push_back(decoded.word_index(w));
    std::vector<slot_match> matches;
    for (const command_slot& slot : decoded.table.slots) {
        // Without the test for an empty phrase, an unused slot with no words would match it, since
        // the comparison below would find no difference.
        if (slot.words.size() != words.size() || words.empty()) continue;
        if (slot.uses_extension) {
            if (auto match = match_extension_slot(decoded, slot, words, indices)) matches.push_back(std::move(*match));
            continue;
        }
        bool equal = true;
        for (std::size_t i = 0; i < words.size() && equal; ++i) equal = indices[i] == slot.words[i];
        if (equal) matches.push_back({slot.number, {}});
    }
    return matches;
}

phrase_verdict test_phrase(const inspected_card& card, const std::string& phrase) {
    return test_words(card, split_phrase(phrase));
}

// Decides in three steps whose order matters: first the automaton must take the whole word
// sequence, then a single word is tried as a magic word or variant, and only then are the command
// slots searched. The words are compared as given, so a caller that skips split_phrase must supply
// them in the card's spelling.
phrase_verdict test_words(const inspected_card& card, const std::vector<std::string>& words) {
    phrase_verdict verdict;
    verdict.words = words;
    const word_automaton& automaton = card.automaton;
    std::size_t state = automaton.start();
    // Applies the same live test as the walk below, so that it offers only words the walk would
    // have taken from this state.
    auto expect = [&](std::size_t s) {
        for (const auto& [word, next] : automaton.states()[s].next)
            if (automaton.live(next)) verdict.expected.push_back(word);
    };
    for (std::size_t k = 0; k < words.size(); ++k) {
        std::optional<std::size_t> next = automaton.step(state, words[k]);
        // The state is not advanced on a failure, so expect lists what could have stood in place
        // of the refused word. For a refusal at the second word, k is 1 and rejected_at becomes 2.
        if (!next || !automaton.live(*next)) {
            verdict.kind = verdict_kind::rejected;
            verdict.rejected_at = k + 1;
            verdict.unknown_word = card.spoken_words.count(words[k]) == 0;
            expect(state);
            return verdict;
        }
        state = *next;
    }
    // Every word was taken, but no sentence ends here. A phrase of two words gets rejected_at 3,
    // one past its end, and describe and to_json tell this case from a refused word by that.
    if (!automaton.states()[state].accepting) {
        verdict.kind = verdict_kind::rejected;
        verdict.rejected_at = words.size() + 1;
        expect(state);
        return verdict;
    }

    const command_table& table = card.decoded.table;
    // Magic words win over command slots: a single word that is both is reported as the magic
    // word, and slots stays empty. Without an index both loops are skipped and the slots decide.
    if (words.size() == 1) {
        std::optional<std::uint16_t> index = card.decoded.word_index(words[0]);
        for (std::size_t m = 0; index && m < table.magic_words.size(); ++m)
            if (table.magic_words[m] == *index) {
                verdict.kind = verdict_kind::magic_word;
                verdict.magic_word = card.decoded.word_text(*index);
                return verdict;
            }
        for (std::size_t g = 0; index && g < table.variant_groups.size(); ++g) {
            const auto& group = table.variant_groups[g];
            // The first group that holds the word settles the verdict. The magic word's name is
            // filled in only when groups and magic words can be paired by position; otherwise it
            // stays empty, which describe words differently.
            if (std::find(group.begin(), group.end(), *index) == group.end()) continue;
            verdict.kind = verdict_kind::magic_word;
            verdict.variant = true;
            // Groups stand in magic word order; with fewer groups than magic
            // words the table does not say whose variant it is.
            if (table.variant_groups.size() == table.magic_words.size())
                verdict.magic_word = card.decoded.word_text(table.magic_words[g]);
            return verdict;
        }
    }
    verdict.slots = match_slots(card.decoded, words);
    // The kind is command only when at least one slot matched. Both describe and to_json call
    // front() on the slots of a command and depend on this.
    verdict.kind = verdict.slots.empty() ? verdict_kind::no_slot : verdict_kind::command;
    return verdict;
}

std::string describe(const phrase_verdict& verdict) {
    std::string text = join(verdict.words) + ": ";
    switch (verdict.kind) {
        case verdict_kind::magic_word:
            if (!verdict.variant) return text + "accepted as the magic word";
            if (verdict.magic_word.empty()) return text + "accepted as a variant of a magic word";
            return text + "accepted as a variant of the magic word " + verdict.magic_word;
        case verdict_kind::command: {
            const slot_match& first = verdict.slots.front();
            text += "accepted as command slot " + std::to_string(first.slot);
            for (const auto& value : first.extensions) {
                text += ", word " + std::to_string(value.place) + " " + value.word + " = ";
                text += value.value ? std::to_string(*value.value)
                                    : "a value the card does not list (extension " +
                                          std::to_string(value.extension) + ")";
            }
            // Slots 3, 7 and 9 give "(also in slots 7, 9)", since slot 3 has been named already;
            // slots 3 and 7 give "(also in slot 7)".
            if (verdict.slots.size() > 1) {
                text += " (also in slot";
                if (verdict.slots.size() > 2) text += "s";
                for (std::size_t i = 1; i < verdict.slots.size(); ++i)
                    text += (i == 1 ? " " : ", ") + std::to_string(verdict.slots[i].slot);
                text += ")";
            }
            return text;
        }
        case verdict_kind::no_slot:
            return text + "accepted by the network, but it is no command slot's phrase";
        case verdict_kind::rejected:
            break;
    }
    // This test must come before the lookup in the other branch, which reads words[rejected_at -
    // 1] and would run past the end for a phrase that stopped too early.
    if (verdict.rejected_at > verdict.words.size()) {
        text += verdict.words.empty() ? std::string("rejected: no word")
                                      : "rejected after word " + std::to_string(verdict.words.size()) +
                                            ": the phrase is not complete";
    } else {
        const std::string& word = verdict.words[verdict.rejected_at - 1];
        text += "rejected at word " + std::to_string(verdict.rejected_at) + " " + word;
        if (verdict.unknown_word) text += " (not a word of this card)";
    }
    if (verdict.expected.empty()) return text + "; nothing can follow";
    return text + "; could follow: " + join(verdict.expected, ", ");
}

nlohmann::json to_json(const phrase_verdict& verdict) {
    nlohmann::json j;
    j["phrase"] = join(verdict.words);
    j["words"] = verdict.words;
    switch (verdict.kind) {
        case verdict_kind::magic_word:
            j["accepted"] = true;
            j["as"] = "magic word";
            j["variant"] = verdict.variant;
            if (!verdict.magic_word.empty()) j["magic_word"] = verdict.magic_word;
            break;
        case verdict_kind::command: {
            j["accepted"] = true;
            j["as"] = "command";
            j["slot"] = verdict.slots.front().slot;
            nlohmann::json slots = nlohmann::json::array();
            for (const auto& match : verdict.slots) {
                nlohmann::json values = nlohmann::json::array();
                for (const auto& value : match.extensions) {
                    nlohmann::json v{{"place", value.place}, {"extension", value.extension}, {"word", value.word}};
                    // An extension without a listed value is written as null rather than left out,
                    // so each entry has the same keys.
                    v["value"] = value.value ? nlohmann::json(*value.value) : nlohmann::json(nullptr);
                    values.push_back(v);
                }
                slots.push_back({{"slot", match.slot}, {"extensions", values}});
            }
            j["slots"] = slots;
            break;
        }
        case verdict_kind::no_slot:
            j["accepted"] = true;
            j["as"] = "no slot";
            break;
        case verdict_kind::rejected:
            j["accepted"] = false;
            j["rejected_at"] = verdict.rejected_at;
            // False only when the phrase ran out of words before an ending. With two words, a
            // refusal at word 2 gives true and rejected_at 3 gives false.
            j["complete"] = verdict.rejected_at <= verdict.words.size();
            j["unknown_word"] = verdict.unknown_word;
            j["expected"] = verdict.expected;
            break;
    }
    return j;
}

// Counts each state's paths to an ending once and reuses the number wherever the state is reached
// again, so the work grows with the arcs and not with the phrases. Loops must be ruled out first:
// a state on a loop would be pushed again and again before its count was known. For an endless
// network count stays 0.
phrase_count count_phrases(const word_automaton& automaton) {
    phrase_count result;
    if (automaton.has_cycle()) {
        result.endless = true;
        return result;
    }
    const auto& states = automaton.states();
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    // Paths to an ending, by depth-first post-order (no loops among live states).
    std::vector<std::optional<std::uint64_t>> paths(states.size());
    // Each entry holds a state and the number of its next arc to look at; this takes the place of
    // recursion, so a deep network does not use up the call stack.
    std::vector<std::pair<std::size_t, std::size_t>> stack;
    if (automaton.live(automaton.start())) stack.push_back({automaton.start(), 0});
    while (!stack.empty()) {
        auto& [s, k] = stack.back();
        if (k < states[s].next.size()) {
            // The arc number moves on before the push, because push_back may move the stack's
            // entries and leave s and k dangling. Neither is used again in this pass.
            std::size_t t = states[s].next[k++].second;
            if (automaton.live(t) && !paths[t]) stack.push_back({t, 0});
            continue;
        }
        // All live successors have their counts by now. An accepting state whose successors count
        // 2 and 3 gets 1 + 2 + 3 = 6, the 1 being the phrase that ends here.
        std::uint64_t total = states[s].accepting ? 1 : 0;
        for (const auto& [word, t] : states[s].next) {
            if (!automaton.live(t)) continue;
            std::uint64_t add = *paths[t];
            // Compares with most - add because total + add itself would wrap round. On overflow
            // the count stays at the largest value and the flag remains set.
            if (total > most - add) {
                total = most;
                result.overflow = true;
            } else {
                total += add;
            }
        }
        paths[s] = total;
        stack.pop_back();
    }
    result.count = paths[automaton.start()].value_or(0);
    return result;
}

std::vector<std::vector<std::string>> list_phrases(const word_automaton& automaton,
                                                   std::optional<std::size_t> limit) {
    std::vector<std::vector<std::string>> phrases;
    const std::size_t most = limit.value_or(std::numeric_limits<std::size_t>::max());
    const auto& states = automaton.states();
    // A limit of 0 has to return here, since both listings below can add a phrase before they
    // compare the size with most.
    if (most == 0 || !automaton.live(automaton.start())) return phrases;

    if (automaton.has_cycle()) {
        if (!limit) throw std::invalid_argument("the network loops: its phrases are endless; give a limit");
        // Shortest first, so that a loop cannot hold the listing up.
        std::vector<std::pair<std::size_t, std::vector<std::string>>> level{{automaton.start(), {}}};
        constexpr std::size_t max_level = 1'000'000;
        while (!level.empty()) {
            std::vector<std::pair<std::size_t, std::vector<std::string>>> next_level;
            // Each entry is a state with the words that lead to it, and all entries of one level
            // have the same number of words. Taking them in order and appending arc by arc keeps
            // the arcs' order within a length.
            for (auto& [s, words] : level) {
                if (states[s].accepting) {
                    phrases.push_back(words);
                    if (phrases.size() == most) return phrases;
                }
                for (const auto& [word, t] : states[s].next) {
                    if (!automaton.live(t)) continue;
                    // The bound counts unfinished beginnings as well as phrases, so a widely
                    // branching network can reach it even when the limit is small. Testing before
                    // the insertion keeps a level at 1,000,000 entries or fewer.
                    if (next_level.size() == max_level)
                        throw card_error(formats::network_file, "has too many phrases of one length to list");
                    auto longer = words;
                    longer.push_back(word);
                    next_level.emplace_back(t, std::move(longer));
                }
            }
            level = std::move(next_level);
        }
        return phrases;
    }

    // Depth first, with words holding the path from the start to the top of the stack, hence one
    // word fewer than the stack has entries. Unlike count_phrases it keeps no record of visited
    // states, because a state reached by two paths belongs to different phrases.
    std::vector<std::pair<std::size_t, std::size_t>> stack{{automaton.start(), 0}};
    std::vector<std::string> words;
    if (states[automaton.start()].accepting) phrases.push_back(words);
    while (!stack.empty() && phrases.size() < most) {
        auto& [s, k] = stack.back();
        if (k >= states[s].next.size()) {
            stack.pop_back();
            // Leaving a state takes back the word that led to it. The start was entered without a
            // word, so nothing is removed for it.
            if (!words.empty() && !stack.empty()) words.pop_back();
            continue;
        }
        const auto& [word, t] = states[s].next[k++];
        if (!automaton.live(t)) continue;
        words.push_back(word);
        // A phrase is added on entering its last state, before the arcs that lead on, so "A" comes
        // before "A B". One pass adds at most one phrase, so the loop's test keeps the list within
        // the limit.
        if (states[t].accepting) phrases.push_back(words);
        stack.push_back({t, 0});
    }
    return phrases;
}

}  // namespace inspect
