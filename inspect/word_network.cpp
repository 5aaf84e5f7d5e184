// The word network rebuilt from the phone-level network, and its automaton.
#include "inspect/word_network.h"

#include <algorithm>
#include <map>

#include "formats/card_files.h"

namespace inspect {

namespace {

// Bounds for hostile cards: arcs of the junction graph. A compiled network
// has about one arc per word of its grammar.
constexpr std::size_t max_arcs = 1'000'000;
// Junctions in all states of the automaton together.
constexpr std::size_t max_state_junctions = 4'000'000;
// Arcs looked at while the automaton is made.
constexpr std::size_t max_arcs_followed = 40'000'000;

// Only the prefix counts, so a longer name such as "_SIL2" is silence too, while a text shorter
// than four characters never matches.
bool is_silence(const std::string& word) { return word.compare(0, 4, "_SIL") == 0; }

// The word-ending entries reached from each entry through the phones inside a
// word (entries without a word number). A loop of such entries ends nowhere.
std::vector<std::vector<std::uint16_t>> word_completions(const network& net) {
    const std::size_t n = net.entries.size();
    std::vector<std::vector<std::uint16_t>> done(n);
    // An entry is open while it is on the stack and closed once its list in done is final. Closed
    // entries are not walked again, so a tail shared by several words is followed once.
    enum mark : std::uint8_t { fresh, open, closed };
    std::vector<mark> marks(n, fresh);
    std::size_t total = 0;
    for (std::size_t root = 0; root < n; ++root) {
        if (marks[root] != fresh) continue;
        // Depth-first without recursion: (entry, next successor to look at).
        std::vector<std::pair<std::size_t, std::size_t>> stack{{root, 0}};
        marks[root] = open;
        while (!stack.empty()) {
            auto& [e, k] = stack.back();
            const network_entry& entry = net.entries[e];
            // The walk stops at a word's last phone. Its successors begin the next word and are
            // followed by build_word_network as a junction of their own.
            if (entry.word != no_word) {
                done[e] = {static_cast<std::uint16_t>(e)};
            } else if (k < entry.successors.size()) {
                // Both the copy and the advance of k come before the push: push_back may move the
                // stack's storage and leave e and k dangling. The continue then binds them afresh.
                std::size_t s = entry.successors[k++];
                if (marks[s] == fresh) {
                    marks[s] = open;
                    stack.push_back({s, 0});
                }
                continue;
            } else {
                std::vector<std::uint16_t> ends;
                // Reached once all successors have been looked at. One that is still open lies
                // further down the stack, so this is a loop back and its list does not exist yet.
                for (std::uint16_t s : entry.successors)
                    if (marks[s] == closed) ends.insert(ends.end(), done[s].begin(), done[s].end());
                std::sort(ends.begin(), ends.end());
                ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
                done[e] = std::move(ends);
            }
            // The lists are copied into each predecessor, so the sum of their lengths is bounded,
            // not just the number of entries.
            total += done[e].size();
            if (total > max_arcs) throw card_error(formats::network_file, "has too many paths inside its words");
            marks[e] = closed;
            stack.pop_back();
        }
    }
    return done;
}

}  // namespace

// Only the last "+digits" goes, and only when text stands before it: "WORD+12" gives "WORD" and
// "A+1+2" gives "A+1", while "+1", "WORD+" and "A+B" come back unchanged.
std::string base_word(const std::string& network_word) {
    std::size_t plus = network_word.rfind('+');
    if (plus == std::string::npos || plus == 0 || plus + 1 == network_word.size()) return network_word;
    for (std::size_t i = plus + 1; i < network_word.size(); ++i)
        if (network_word[i] < '0' || network_word[i] > '9') return network_word;
    return network_word.substr(0, plus);
}

std::vector<std::string> split_phrase(const std::string& phrase) {
    std::vector<std::string> words;
    std::string word;
    auto flush = [&] {
        if (!word.empty()) words.push_back(std::move(word));
        // A moved-from string has an unspecified value, so it is emptied before the next word is
        // collected.
        word.clear();
    };
    for (std::size_t i = 0; i < phrase.size(); ++i) {
        // Plain char may be signed, and then bytes from 0x80 up would be negative and match none
        // of the cases below.
        auto c = static_cast<unsigned char>(phrase[i]);
        // UTF-8 umlauts: C3 A4/84 ä Ä, C3 B6/96 ö Ö, C3 BC/9C ü Ü, C3 9F ß.
        if (c == 0xC3 && i + 1 < phrase.size()) {
            auto d = static_cast<unsigned char>(phrase[i + 1]);
            const char* folded = nullptr;
            switch (d) {
                case 0xA4: case 0x84: folded = "AE"; break;
                case 0xB6: case 0x96: folded = "OE"; break;
                case 0xBC: case 0x9C: folded = "UE"; break;
                case 0x9F: folded = "SS"; break;
                default: break;
            }
            if (folded != nullptr) {
                word += folded;
                // Skips the second byte of the pair; the loop's own increment skips the first.
                // "für" in UTF-8 thus gives F, UE, R, the same as in Latin-1.
                ++i;
                continue;
            }
        }
        switch (c) {  // the same letters in Latin-1
            case 0xE4: case 0xC4: word += "AE"; continue;
            case 0xF6: case 0xD6: word += "OE"; continue;
            case 0xFC: case 0xDC: word += "UE"; continue;
            case 0xDF: word += "SS"; continue;
            default: break;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            flush();
        } else {
            word.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c));
        }
    }
    flush();
    return words;
}

// Works through the junctions as a queue: looking up an arc's target may add a junction at the end
// of lists, and the outer loop runs until none is left. Only junctions reachable from the start
// are therefore numbered.
word_network build_word_network(const card& decoded) {
    const network& net = decoded.net;
    std::vector<std::vector<std::uint16_t>> completions = word_completions(net);
    std::vector<bool> is_final(net.entries.size(), false);
    for (std::uint16_t e : net.final) is_final[e] = true;

    word_network graph;
    // The final flag is part of the key: two word ends with the same successors are different
    // junctions when a sentence may end after only one of them. The pointers in lists stay valid
    // because a std::map does not move its keys.
    std::map<std::pair<std::vector<std::uint16_t>, bool>, std::size_t> junctions;
    std::vector<const std::vector<std::uint16_t>*> lists;  // per junction, its entries
    auto junction = [&](std::vector<std::uint16_t> list, bool final) {
        // Sorted and without duplicates, lists that name the same entries in another order become
        // one junction.
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        auto [it, added] = junctions.try_emplace({std::move(list), final}, lists.size());
        if (added) {
            lists.push_back(&it->first.first);
            graph.final.push_back(final);
        }
        return it->second;
    };
    // The first lookup, so the start is junction 0. It is entered as not final, so an empty
    // sentence is not accepted by the start junction itself.
    graph.start = junction(net.start, false);
    for (std::size_t j = 0; j < lists.size(); ++j) {
        for (std::uint16_t x : *lists[j]) {
            for (std::uint16_t end : completions[x]) {
                const network_entry& entry = net.entries[end];
                std::size_t to = junction(entry.successors, is_final[end]);
                graph.arcs.push_back({j, to, entry.word, is_silence(decoded.words[entry.word])});
                if (graph.arcs.size() > max_arcs)
                    throw card_error(formats::network_file, "has too many word arcs to be a compiled grammar");
            }
        }
    }
    graph.junction_count = lists.size();
    return graph;
}

// Subset construction: a state is the set of junctions the words so far can lead to, with silence
// passed over freely. State 0 comes first, further states are numbered as moves reach them, and
// the loops at the end work out live_ and has_cycle_ from the finished states.
word_automaton::word_automaton(const word_network& network, const card& decoded, std::size_t max_states) {
    std::vector<std::vector<const word_network::arc*>> out(network.junction_count);
    for (const auto& a : network.arcs) out[a.from].push_back(&a);
    std::vector<std::string> labels(decoded.words.size());
    for (std::size_t w = 0; w < labels.size(); ++w) labels[w] = base_word(decoded.words[w]);

    // Junctions reached through silence only, the set sorted. The marks are
    // stamped with the call's number, so no call clears them.
    std::vector<std::size_t> seen(network.junction_count, 0);
    std::size_t stamp = 0;
    auto closure = [&](std::vector<std::size_t> set) {
        // Raised before use, so the initial 0 in seen never equals a valid stamp.
        ++stamp;
        for (std::size_t j : set) seen[j] = stamp;
        for (std::size_t i = 0; i < set.size(); ++i)
            for (const auto* a : out[set[i]])
                if (a->silence && seen[a->to] != stamp) {
                    seen[a->to] = stamp;
                    set.push_back(a->to);
                }
        // The set is a map key in number, so equal sets must have equal order. The marks have
        // already kept added junctions from appearing twice.
        std::sort(set.begin(), set.end());
        return set;
    };

    std::map<std::vector<std::size_t>, std::size_t> numbers;
    std::vector<const std::vector<std::size_t>*> sets;
    std::size_t junctions_in_states = 0;
    auto number = [&](std::vector<std::size_t> set) {
        auto [it, added] = numbers.try_emplace(std::move(set), sets.size());
        if (added) {
            // Limits the memory as well as the state count, since a few states may each hold very
            // many junctions.
            junctions_in_states += it->first.size();
            if (sets.size() >= max_states || junctions_in_states > max_state_junctions)
                throw card_error(formats::network_file, "has a word network too large to follow");
            sets.push_back(&it->first);
            states_.emplace_back();
        }
        return it->second;
    };
    number(closure({network.start}));
    std::size_t arcs_followed = 0;
    for (std::size_t s = 0; s < sets.size(); ++s) {
        // Variants share a label, so "WORD" and "WORD+1" merge their targets into one move. The
        // map's order also leaves next sorted by word, which the binary search in step needs.
        std::map<std::string, std::vector<std::size_t>> moves;
        bool accepting = false;
        for (std::size_t j : *sets[s]) {
            accepting = accepting || network.final[j];
            arcs_followed += out[j].size();
            if (arcs_followed > max_arcs_followed)
                throw card_error(formats::network_file, "has a word network too large to follow");
            for (const auto* a : out[j])
                if (!a->silence) moves[labels[a->word]].push_back(a->to);
        }
        std::vector<std::pair<std::string, std::size_t>> next;
        for (auto& [word, targets] : moves) {
            std::sort(targets.begin(), targets.end());
            targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
            next.emplace_back(word, number(closure(std::move(targets))));
        }
        states_[s].accepting = accepting;
        // The moves are gathered in a local list and stored last, because number may grow states_
        // and would invalidate a reference into it.
        states_[s].next = std::move(next);
    }

    // A loop among states from which a sentence can still end.
    std::vector<std::vector<std::size_t>> back(states_.size());
    for (std::size_t s = 0; s < states_.size(); ++s)
        for (const auto& [word, t] : states_[s].next) back[t].push_back(s);
    std::vector<bool> live(states_.size(), false);
    std::vector<std::size_t> work;
    for (std::size_t s = 0; s < states_.size(); ++s)
        if (states_[s].accepting) {
            live[s] = true;
            work.push_back(s);
        }
    while (!work.empty()) {
        std::size_t t = work.back();
        work.pop_back();
        for (std::size_t s : back[t])
            if (!live[s]) {
                live[s] = true;
                work.push_back(s);
            }
    }
    // Kahn's order over the live states: what is left over lies on a loop.
    std::vector<std::size_t> indegree(states_.size(), 0);
    for (std::size_t s = 0; s < states_.size(); ++s)
        if (live[s])
            for (const auto& [word, t] : states_[s].next)
                if (live[t]) ++indegree[t];
    std::size_t ordered = 0, live_count = 0;
    for (std::size_t s = 0; s < states_.size(); ++s)
        if (live[s]) {
            ++live_count;
            if (indegree[s] == 0) work.push_back(s);
        }
    while (!work.empty()) {
        std::size_t s = work.back();
        work.pop_back();
        ++ordered;
        for (const auto& [word, t] : states_[s].next)
            if (live[t] && --indegree[t] == 0) work.push_back(t);
    }
    // With 0 -A-> 1, 1 -B-> 1 and state 1 accepting, both are live and state 1 has indegree 2.
    // Ordering state 0 lowers that to 1, so only one of two states is ordered and a cycle is
    // reported.
    has_cycle_ = ordered != live_count;
    live_ = std::move(live);
}

// Expects the word in the form of the labels, without a variant suffix. Silence words give no
// state, as their arcs never become moves.
std::optional<std::size_t> word_automaton::step(std::size_t s, const std::string& word) const {
    const auto& next = states_[s].next;
    auto it = std::lower_bound(next.begin(), next.end(), word,
                               [](const auto& move, const std::string& w) { return move.first < w; });
    if (it == next.end() || it->first != word) return std::nullopt;
    return it->second;
}

}  // namespace inspect
