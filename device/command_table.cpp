// Command and settings table "boot5521.bin".
//
// The device's recogniser reports word indices (line numbers of the word list
// "boot5502.bin"); this table tells it what they mean. Every field is a 16-bit
// word, least significant byte first, holding the low 16 bits of its value
// (negative setting codes in two's complement, 0xFFFF for an empty place).
// The sections follow one another without gaps:
//
//   1 header           40, 1, 5, training flag, 0, 1
//   2 magic words      M, then the word index of each magic word
//   3 variant groups   per magic word with a table entry: n (at most 5), the
//                      word indices of its variants that are entry words
//   4 commands         40 times: n, then n device numbers (all 0xFFFF when the
//                      command contains an extension)
//   5 extension cmds   S, then per extension command 8 words: command number
//                      - 1, first extension e, position of e, the device
//                      numbers, 0xFFFF for the unused places
//   6 extension values D, then per distinct e: e, m, m word indices, m values
//   7 settings         the nine setting codes
//   8 fuzzy            the fuzzy level
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>

#include "device/device_image.h"
#include "formats/byte_order.h"
#include "formats/card_files.h"

namespace device {

namespace {

using diagnostics::failure;
namespace code = diagnostics::code;

constexpr std::int32_t command_count = static_cast<std::int32_t>(config::command_count);
constexpr std::size_t max_words = 5;  // words per command entry and per variant group
constexpr std::int32_t empty_place = 0xFFFF;
constexpr std::int32_t first_extension = grammar::first_extension_id;
// The device's training table: no option switches it on, but the header
// keeps its place.
constexpr std::int32_t training_flag = 0;

// One open table file; any failed write or close is error 22 naming the
// card's path. A file left behind by an error keeps the sections written
// before it.
class table_file {
public:
    table_file(const std::string& path, const std::string& shown_path) : shown_path_(shown_path) {
        errno = 0;
        file_ = std::fopen(path.c_str(), "wb");
        if (file_ == nullptr) throw not_written(shown_path_, last_system_error());
    }
    table_file(const table_file&) = delete;
    table_file& operator=(const table_file&) = delete;
    ~table_file() {
        if (file_ != nullptr) std::fclose(file_);
    }

    void word(std::int32_t value) {
        std::string bytes;
        formats::put_u16_le(bytes, static_cast<std::uint16_t>(value));
        errno = 0;
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
            throw not_written(shown_path_, last_system_error());
    }

    void close() {
        std::FILE* file = file_;
        file_ = nullptr;
        errno = 0;
        if (std::fclose(file) != 0) throw not_written(shown_path_, last_system_error());
    }

private:
    std::string shown_path_;
    std::FILE* file_ = nullptr;
};

// Magic words and variants the word list does not hold are written as 0 and
// remembered as 0, so that every later lookup of them agrees.
std::int32_t magic_index(const std::string& text, word_number_map& word_index) {
    return word_index.try_emplace(text, 0).first->second;
}

}  // namespace

std::int32_t device_number(std::int32_t phrase_number, const word_number_map& word_ids,
                           const word_number_map& word_index) {
    if (phrase_number >= first_extension) return phrase_number;
    auto word = std::find_if(word_ids.begin(), word_ids.end(),
                             [phrase_number](const auto& entry) { return entry.second == phrase_number; });
    if (word == word_ids.end()) throw failure::internal_error(code::device_number);
    auto found = word_index.find(word->first);
    if (found == word_index.end()) throw failure::internal_error(code::device_number);
    return found->second;
}

std::vector<std::pair<std::int32_t, std::int32_t>> extension_pairs(std::int32_t e,
                                                                   const grammar::extension_store& extensions,
                                                                   const word_number_map& word_index) {
    const text_list& list = extensions.loaded_list();
    const std::int64_t k = static_cast<std::int64_t>(e) - first_extension;
    if (k < 0 || k >= static_cast<std::int64_t>(list.size())) throw failure::internal_error(code::extension_number);
    const std::string& name = list[static_cast<std::size_t>(k)];
    if (extensions.tokens(name) == nullptr) throw failure::internal_error(code::extension_store);
    const grammar::extension_value_map* values = extensions.values(name);
    if (values == nullptr) throw failure::internal_error(code::extension_values);

    std::map<std::int32_t, std::int32_t> by_index;  // a later word with the same index replaces
    for (const auto& [spoken, value] : *values) {
        auto index = word_index.find(spoken);
        if (index == word_index.end()) throw failure::internal_error(code::extension_values);
        by_index[index->second] = value;
    }
    return {by_index.begin(), by_index.end()};
}

void write_command_table(const card_paths& card, command_table_input input) {
    const text_list& entry_words = input.entry_words;
    const magic_table& magic_word_table = input.magic_word_table;
    const word_number_map& word_ids = input.word_ids;
    word_number_map& word_index = input.word_index;
    const phrase_id_lists& phrase_ids = input.phrase_ids;
    const text_list& magic_words = input.magic_words;
    card.before(card_stage::command_table, formats::command_table_file);
    table_file out(card.written(formats::command_table_file), card.shown(formats::command_table_file));

    // 1 header
    for (std::int32_t value : {command_count, 1, static_cast<std::int32_t>(max_words), training_flag, 0, 1})
        out.word(value);

    // 2 magic words
    out.word(static_cast<std::int32_t>(magic_words.size()));
    for (const auto& magic : magic_words) out.word(magic_index(magic, word_index));

    // 3 variant groups
    for (const auto& magic : magic_words) {
        auto entry = magic_word_table.find(magic);
        if (entry == magic_word_table.end()) continue;
        text_list kept;
        for (const auto& variant : entry->second) {
            if (kept.size() == max_words) break;
            if (std::find(entry_words.begin(), entry_words.end(), variant) != entry_words.end())
                kept.push_back(variant);
        }
        out.word(static_cast<std::int32_t>(kept.size()));
        for (const auto& variant : kept) out.word(magic_index(variant, word_index));
    }

    // 4 commands
    if (phrase_ids.size() != static_cast<std::size_t>(command_count))
        throw failure::internal_error(code::phrase_list_count);
    struct extension_command {
        std::int32_t command;
        std::int32_t extension;
        std::int32_t position;
        std::vector<std::int32_t> ids;
    };
    std::vector<extension_command> extension_commands;
    std::vector<std::int32_t> distinct_extensions;
    for (std::int32_t i = 0; i < command_count; ++i) {
        const auto& ids = phrase_ids[static_cast<std::size_t>(i)];
        if (ids.size() > max_words) throw failure::internal_error(code::command_too_long);
        auto extension = std::find_if(ids.begin(), ids.end(), [](std::int32_t id) { return id >= first_extension; });
        if (extension == ids.end()) {
            std::vector<std::int32_t> numbers;
            for (std::int32_t id : ids) numbers.push_back(device_number(id, word_ids, word_index));
            out.word(static_cast<std::int32_t>(numbers.size()));
            for (std::int32_t number : numbers) out.word(number);
            continue;
        }
        out.word(static_cast<std::int32_t>(ids.size()));
        for (std::size_t n = 0; n < ids.size(); ++n) out.word(empty_place);
        extension_commands.push_back({i, *extension, static_cast<std::int32_t>(extension - ids.begin()), ids});
        if (std::find(distinct_extensions.begin(), distinct_extensions.end(), *extension) ==
            distinct_extensions.end())
            distinct_extensions.push_back(*extension);
    }

    // 5 extension commands
    out.word(static_cast<std::int32_t>(extension_commands.size()));
    for (const auto& command : extension_commands) {
        std::vector<std::int32_t> numbers;
        for (std::int32_t id : command.ids) numbers.push_back(device_number(id, word_ids, word_index));
        out.word(command.command);
        out.word(command.extension);
        out.word(command.position);
        for (std::size_t n = 0; n < max_words; ++n) out.word(n < numbers.size() ? numbers[n] : empty_place);
    }

    // 6 extension values
    out.word(static_cast<std::int32_t>(distinct_extensions.size()));
    for (std::int32_t e : distinct_extensions) {
        auto pairs = extension_pairs(e, input.extensions, word_index);
        out.word(e);
        out.word(static_cast<std::int32_t>(pairs.size()));
        for (const auto& pair : pairs) out.word(pair.first);
        for (const auto& pair : pairs) out.word(pair.second);
    }

    // 7 settings, 8 fuzzy
    for (std::int32_t setting : input.configuration.checked_settings().codes) out.word(setting);
    out.word(input.fuzzy_level);
    out.close();
}

}  // namespace device
