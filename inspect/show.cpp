// The description of a card for "quorvel show".
#include "inspect/show.h"

#include <sstream>

#include "config/config_file.h"
#include "formats/card_files.h"

namespace inspect {

namespace {

nlohmann::json word_list_json(const card& decoded, const std::vector<std::uint16_t>& indices) {
    nlohmann::json words = nlohmann::json::array();
    for (std::uint16_t i : indices) words.push_back(decoded.word_text(i));
    return words;
}

// The value word of a setting whose code the table holds (low 16 bits).
nlohmann::json setting_value(const std::string& key, std::uint16_t code) {
    // Tries each permitted word and takes the first whose code agrees. The cast lets a negative
    // code meet its stored form: -1 becomes 65535. The lookups use at(), so the key and each
    // combination tried must be in the option table, or an exception is thrown. Null means no word
    // has this code.
    for (const std::string& word : config::option_table.permitted_values.at(key)) {
        auto setting = config::option_table.setting_codes.at(key + word);
        if (static_cast<std::uint16_t>(setting) == code) return word;
    }
    return nullptr;
}

// Only lengthens: a text at or over the width is returned whole, so the next column then follows
// without a gap. The width counts bytes.
std::string pad(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string joined(const nlohmann::json& words, const char* separator) {
    std::string text;
    for (const auto& w : words) {
        if (!text.empty()) text += separator;
        text += w.get<std::string>();
    }
    return text;
}

}  // namespace

// Collects everything show_text prints into one JSON object. The two are tied by the key names and
// by the use of null for what is unknown or missing, so a change here needs the same change there.
nlohmann::json describe_card(const card& decoded) {
    const command_table& table = decoded.table;
    nlohmann::json j;
    j["directory"] = decoded.directory;

    nlohmann::json settings = nlohmann::json::array();
    for (std::size_t i = 0; i < table.settings.size(); ++i) {
        // Settings are matched to keys by position alone, so the table must not hold more settings
        // than option_keys has entries. The code is written as a signed number, 65535 as -1.
        const std::string& key = config::option_table.option_keys[i];
        settings.push_back({{"key", key},
                            {"code", static_cast<std::int16_t>(table.settings[i])},
                            {"value", setting_value(key, table.settings[i])}});
    }
    j["settings"] = settings;
    j["fuzzy"] = table.fuzzy;

    nlohmann::json magic = nlohmann::json::array();
    for (std::size_t m = 0; m < table.magic_words.size(); ++m) {
        nlohmann::json word{{"index", table.magic_words[m]}, {"word", decoded.word_text(table.magic_words[m])}};
        // Variants are attached to a magic word only when there is one group for each, as in
        // test_words. The key is absent otherwise, and the groups are still listed below without
        // an owner.
        if (table.variant_groups.size() == table.magic_words.size())
            word["variants"] = word_list_json(decoded, table.variant_groups[m]);
        magic.push_back(word);
    }
    j["magic_words"] = magic;
    nlohmann::json groups = nlohmann::json::array();
    for (const auto& group : table.variant_groups) groups.push_back(word_list_json(decoded, group));
    j["variant_groups"] = groups;

    nlohmann::json commands = nlohmann::json::array();
    for (const command_slot& slot : table.slots) {
        // Unused slots are left out, so the slot numbers in the list may have gaps and must be
        // read from the entry, not from its position.
        if (slot.words.empty()) continue;
        nlohmann::json command{{"slot", slot.number}};
        if (!slot.uses_extension) {
            command["words"] = word_list_json(decoded, slot.words);
        } else {
            nlohmann::json words = nlohmann::json::array();
            for (std::size_t i = 0; i < slot.places.size(); ++i) {
                // Besides the slot's own extension place, a number too large to be a word index is
                // shown as an extension: with 280 words on the card, 290 becomes "<extension
                // 290>".
                bool extension = i == slot.extension_position ||
                                 (slot.places[i] >= 256 && slot.places[i] >= decoded.words.size());
                words.push_back(extension ? "<extension " + std::to_string(slot.places[i]) + ">"
                                          : decoded.word_text(slot.places[i]));
            }
            command["words"] = words;
            command["extension"] = {{"number", slot.extension}, {"place", slot.extension_position + 1}};
        }
        commands.push_back(command);
    }
    j["commands"] = commands;

    nlohmann::json extensions = nlohmann::json::array();
    for (const auto& group : table.extensions) {
        nlohmann::json values = nlohmann::json::array();
        for (const auto& [index, value] : group.values)
            values.push_back({{"word", decoded.word_text(index)}, {"value", value}});
        extensions.push_back({{"extension", group.extension}, {"values", values}});
    }
    j["extensions"] = extensions;

    const network& net = decoded.net;
    j["network"] = {{"entries", net.entries.size()},
                    {"words", decoded.words.size()},
                    {"triphones", net.triphone_count},
                    {"model_sets", net.model_set_count},
                    {"models", net.model_count},
                    {"file_words", net.file_words},
                    {"limit", device_word_limit},
                    {"byte_order", decoded.little_endian ? "least significant byte first"
                                                         : "most significant byte first"}};
    nlohmann::json files = nlohmann::json::array();
    // A file without a size gets null, which show_text prints as "missing"; a size of 0 is still
    // printed as a number.
    for (const auto& file : decoded.files)
        files.push_back({{"name", file.name}, {"bytes", file.bytes ? nlohmann::json(*file.bytes) : nullptr}});
    j["files"] = files;
    j["information"] = decoded.information ? nlohmann::json(*decoded.information) : nlohmann::json(nullptr);
    return j;
}

// Reads only the JSON object, not the card. On a const object operator[] does not add a missing
// key, so every key read here must be present; the optional "variants" is asked for with contains
// first.
std::string show_text(const nlohmann::json& d) {
    std::ostringstream out;
    out << "Card " << d["directory"].get<std::string>() << "\n\nSettings\n";
    for (const auto& s : d["settings"]) {
        out << "  " << pad(s["key"].get<std::string>(), 30);
        // Null has to be caught before the value is read as a string, which would throw. The bare
        // code is shown instead.
        if (s["value"].is_null())
            out << "unknown code " << s["code"].get<int>() << "\n";
        else
            out << s["value"].get<std::string>() << "\n";
    }
    out << "  " << pad("fuzzy level", 30) << d["fuzzy"].get<int>() << "\n";

    out << "\nMagic words\n";
    if (d["magic_words"].empty()) out << "  none\n";
    for (const auto& m : d["magic_words"]) {
        out << "  " << m["word"].get<std::string>();
        // An empty list prints "none", while an absent key prints nothing here, because it is then
        // not known which variants belong to this word.
        if (m.contains("variants"))
            out << "  variants: " << (m["variants"].empty() ? "none" : joined(m["variants"], ", "));
        out << "\n";
    }
    // The first magic word answers for all, since describe_card attaches variants to every one or
    // to none. Without an owner, the groups follow the whole list.
    if (!d["magic_words"].empty() && !d["magic_words"][0].contains("variants"))
        for (const auto& group : d["variant_groups"]) out << "  variants: " << joined(group, ", ") << "\n";

    out << "\nCommand slots\n";
    if (d["commands"].empty()) out << "  none\n";
    for (const auto& c : d["commands"]) {
        std::string number = std::to_string(c["slot"].get<unsigned>());
        // Sets the number flush right in three columns: "7" gets two spaces and "40" one. The min
        // keeps the unsigned subtraction from wrapping for longer numbers.
        out << "  " << std::string(3 - std::min<std::size_t>(3, number.size()), ' ') << number << "  "
            << joined(c["words"], " ") << "\n";
    }
    for (const auto& e : d["extensions"]) {
        out << "\nExtension " << e["extension"].get<unsigned>() << " values\n";
        std::string line = " ";
        for (const auto& v : e["values"]) {
            std::string item = " " + v["word"].get<std::string>() + " " + std::to_string(v["value"].get<int>());
            // The extra 1 is room for the comma. A line of 70 with an item of 7 comes to 78 and
            // stays; an item of 8 starts a new line.
            if (line.size() + item.size() + 1 > 78) {
                out << line << "\n";
                line = " ";
            }
            // The last value is recognised by its address and gets no comma, so v must stay a
            // reference; a copy would never compare equal.
            line += item + (&v == &e["values"].back() ? "" : ",");
        }
        out << line << "\n";
    }

    const auto& n = d["network"];
    // Prints a number beside the one limit from the JSON object, which is the same for all lines
    // that use it. The count of model sets below is printed without it.
    auto limit_line = [&](const char* what, std::uint64_t value) {
        out << "  " << pad(what, 26) << pad(std::to_string(value), 8) << "of "
            << n["limit"].get<std::uint64_t>() << "\n";
    };
    out << "\nNetwork (" << n["byte_order"].get<std::string>() << ")\n";
    limit_line("entries", n["entries"].get<std::uint64_t>());
    limit_line("words", n["words"].get<std::uint64_t>());
    limit_line("triphones", n["triphones"].get<std::uint64_t>());
    limit_line("models (sets x triphones)", n["models"].get<std::uint64_t>());
    limit_line("words of boot5501.bin", n["file_words"].get<std::uint64_t>());
    out << "  " << pad("model sets", 26) << n["model_sets"].get<std::uint64_t>() << "\n";

    out << "\nFiles\n";
    for (const auto& f : d["files"]) {
        out << "  " << pad(f["name"].get<std::string>(), 14);
        if (f["bytes"].is_null())
            out << "missing\n";
        else
            out << f["bytes"].get<std::uint64_t>() << " bytes\n";
    }

    out << "\nInformation text\n";
    if (d["information"].is_null()) {
        out << "  none in " << formats::information_file << "\n";
    } else {
        out << d["information"].get<std::string>();
        // Adds a line end only where the text lacks one, so the output ends with a line feed
        // either way.
        if (!d["information"].get<std::string>().ends_with("\n")) out << "\n";
    }
    return out.str();
}

}  // namespace inspect
