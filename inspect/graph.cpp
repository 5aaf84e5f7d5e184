// DOT writers and the SVG rendering through dot.
#include "inspect/graph.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "platform/child_process.h"

namespace inspect {

namespace {

// A DOT string literal: quotes and backslashes escaped, a line feed as DOT's
// line break, other control bytes and bytes beyond ASCII as '?', so that a
// hostile word list cannot break the picture.
std::string quoted(const std::string& text) {
    std::string q = "\"";
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (c == '\n') {
            q += "\\n";
        } else if (c == '"' || c == '\\') {
            q += '\\';
            q += c;
        } else if (u < 0x20 || u >= 0x7F) {
            q += '?';
        } else {
            q += c;
        }
    }
    return q + "\"";
}

}  // namespace

std::string word_network_dot(const card& decoded, const word_network& network) {
    std::ostringstream out;
    out << "digraph word_network {\n"
           "  rankdir=LR;\n"
           "  node [shape=circle, label=\"\", width=0.25, height=0.25];\n"
           "  edge [fontname=\"Helvetica\", fontsize=10];\n";
    for (std::size_t j = 0; j < network.junction_count; ++j) {
        out << "  j" << j;
        if (j == network.start)
            out << " [shape=circle, style=filled, fillcolor=black]";
        else if (network.final[j])
            out << " [shape=doublecircle]";
        out << ";\n";
    }
    // One arc per pair of junctions, labelled with its words (each word once,
    // however many pronunciations it has); a long list is cut short, so that
    // an extension of many words stays one readable arc.
    std::map<std::pair<std::size_t, std::size_t>, std::vector<std::string>> words;
    for (const auto& arc : network.arcs) {
        if (arc.silence) continue;
        auto& list = words[{arc.from, arc.to}];
        std::string word = base_word(decoded.words[arc.word]);
        if (std::find(list.begin(), list.end(), word) == list.end()) list.push_back(word);
    }
    // The network lists a node's newest arc first: reversed, the words stand
    // in the order of the grammar.
    constexpr std::size_t all_shown = 6, shown_words = 4;
    for (auto& [ends, list] : words) {
        std::reverse(list.begin(), list.end());
        std::string label;
        const std::size_t shown = list.size() <= all_shown ? list.size() : shown_words;
        for (std::size_t i = 0; i < shown; ++i) label += (i ? "\n" : "") + list[i];
        if (shown < list.size()) label += "\n... (" + std::to_string(list.size()) + " words)";
        out << "  j" << ends.first << " -> j" << ends.second << " [label=" << quoted(label) << "];\n";
    }
    out << "}\n";
    return out.str();
}

std::string phone_network_dot(const card& decoded) {
    const network& net = decoded.net;
    std::ostringstream out;
    out << "digraph phone_network {\n"
           "  rankdir=LR;\n"
           "  node [shape=box, fontname=\"Helvetica\", fontsize=9];\n"
           "  start [shape=circle, style=filled, fillcolor=black, label=\"\", width=0.25];\n"
           "  end [shape=doublecircle, label=\"\", width=0.2];\n";
    for (std::size_t e = 0; e < net.entries.size(); ++e) {
        const network_entry& entry = net.entries[e];
        std::string label = "t" + std::to_string(entry.triphone);
        if (entry.triphone < decoded.centre_phones.size()) {
            std::uint16_t phone = decoded.centre_phones[entry.triphone];
            label += phone == 255 ? std::string(" sil") : " p" + std::to_string(phone);
        }
        if (entry.word != no_word) label += "\n" + decoded.word_text(entry.word);
        out << "  e" << e << " [label=" << quoted(label) << "];\n";
    }
    for (std::uint16_t e : net.start) out << "  start -> e" << e << ";\n";
    for (std::size_t e = 0; e < net.entries.size(); ++e)
        for (std::uint16_t s : net.entries[e].successors) out << "  e" << e << " -> e" << s << ";\n";
    for (std::uint16_t e : net.final) out << "  e" << e << " -> end;\n";
    out << "}\n";
    return out.str();
}

render_result render_svg(const std::string& dot_path, const std::string& svg_path) {
    int status = platform::run_child({"dot", "-Tsvg", "-o", svg_path, dot_path});
    if (status == platform::child_not_started) return render_result::dot_missing;
    return status == 0 ? render_result::written : render_result::dot_failed;
}

}  // namespace inspect
