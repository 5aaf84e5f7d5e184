// Strict decoding of a card's files.
#include "inspect/card.h"

#include <filesystem>
#include <system_error>

#include "formats/card_files.h"
#include "platform/platform.h"

namespace inspect {

namespace {

// The largest card file read into memory: far more than any network the
// device can hold (its offsets are 16-bit words).
constexpr std::size_t max_card_file_bytes = 64u << 20;

// The count with its noun, singular for exactly 1: "1 word", but "0 words" and "2 words".
std::string count_text(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// 16-bit words of one file, read with a check of every position.
class word_reader {
public:
    // Refuses an odd number of bytes at once, so at() has only the word index to check. The reader
    // keeps a reference to bytes, not a copy, so the string must outlive it.
    word_reader(std::string file, const std::string& bytes, bool little_endian)
        : file_(std::move(file)), bytes_(bytes), little_(little_endian) {
        if (bytes_.size() % 2 != 0)
            fail("has " + std::to_string(bytes_.size()) + " bytes, not a whole number of 16-bit words");
    }

    std::size_t size() const { return bytes_.size() / 2; }

    // Takes a 0-based word index, not a byte offset; what names the wanted item in the message if
    // the file ends before it. The bytes 34 12 give 0x1234 when little_ is set and 0x3412 when it
    // is not.
    std::uint16_t at(std::size_t index, const std::string& what) const {
        if (index >= size())
            fail("ends after " + count_text(size(), "word", "words") + ", before " + what + " (word " +
                 std::to_string(index) + ")");
        // A plain char may be signed; without the casts a byte of 0x80 or more could become
        // negative and set bits of the other half.
        auto lo = static_cast<unsigned char>(bytes_[2 * index + (little_ ? 0 : 1)]);
        auto hi = static_cast<unsigned char>(bytes_[2 * index + (little_ ? 1 : 0)]);
        return static_cast<std::uint16_t>(lo | hi << 8);
    }

    // Does not return, so the code after a failed check can rely on the checked condition.
    [[noreturn]] void fail(const std::string& what) const { throw card_error(file_, what); }

private:
    std::string file_;
    const std::string& bytes_;
    bool little_;
};

// Null means the card lacks the file; an empty file gives a pointer to an empty string. The
// pointer leads into the map and holds only as long as its entry does.
const std::string* find_file(const card_bytes& files, const std::string& name) {
    auto found = files.find(name);
    return found == files.end() ? nullptr : &found->second;
}

const std::string& required_file(const card_bytes& files, const std::string& name) {
    const std::string* bytes = find_file(files, name);
    if (bytes == nullptr) throw card_error(name, "is missing");
    return *bytes;
}

// Empty lines are kept, because a word's index is its line number and dropping one would shift the
// words after it. A last line without a newline still counts, a final newline adds no empty word,
// and an empty file gives no words.
std::vector<std::string> decode_word_list(const std::string& bytes) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        // A NUL cuts the line there, as the device's reader does; a CR is
        // the Windows line end.
        if (auto nul = line.find('\0'); nul != std::string::npos) line.resize(nul);
        // Comes after the NUL cut, so a CR that stood just before the NUL is dropped too.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        words.push_back(std::move(line));
        start = end + 1;
    }
    return words;
}

// The byte order of the network files from the switch file: its third word is
// 1 for least significant byte first (then stored as 01 00) and 0 for most
// significant byte first (stored as 00 00).
bool decode_byte_order(const card_bytes& files) {
    const std::string* switches = find_file(files, formats::switches_file);
    if (switches == nullptr) return true;
    if (switches->size() != 6)
        throw card_error(formats::switches_file,
                         "has " + std::to_string(switches->size()) + " bytes, not the three words it holds");
    // Bytes 4 and 5 are the third word. They are compared singly because the byte order is not
    // known yet; 00 01 is refused, not taken for a 1 stored the other way round.
    auto lo = static_cast<unsigned char>((*switches)[4]);
    auto hi = static_cast<unsigned char>((*switches)[5]);
    if (lo == 1 && hi == 0) return true;
    if (lo == 0 && hi == 0) return false;
    throw card_error(formats::switches_file, "has a byte order flag that is neither 0 nor 1");
}

// A block of boot5501.bin at the offset given by the header or the entry
// table: triphone, count (bit 15: the block ends a word), successors, word.
network_entry decode_block(const word_reader& in, std::size_t offset, const std::string& what, bool may_end_word) {
    std::size_t at = 1 + offset;  // offsets count from the word after the length word
    network_entry entry;
    entry.triphone = in.at(at, "the triphone of " + what);
    std::uint16_t count = in.at(at + 1, "the successor count of " + what);
    // For example, 0x8002 means two successors and the end of a word: the successors are at at + 2
    // and at + 3, the word number at at + 4.
    bool ends_word = (count & 0x8000u) != 0;
    count &= 0x7FFFu;
    if (ends_word && !may_end_word) in.fail(what + " is marked as the end of a word");
    // Checked before anything is reserved, so the message can give the whole count. The word
    // number of a block that ends a word lies one place further and is checked by its own read.
    if (at + 2 + count > in.size())
        in.fail(what + " lists " + count_text(count, "successor", "successors") + ", more than the file holds");
    entry.successors.reserve(count);
    for (std::size_t i = 0; i < count; ++i) entry.successors.push_back(in.at(at + 2 + i, "a successor"));
    // A 16-bit number cannot equal no_word, so even 0xFFFF counts as a word number here and is
    // left to the range check in decode_network.
    if (ends_word) entry.word = in.at(at + 2 + count, "the word number of " + what);
    return entry;
}

// Works in two passes: the header and all blocks first, then the indices inside them.
// word_list_size is the number of lines in the word list, which bounds the word numbers of the
// entries.
network decode_network(const std::string& bytes, bool little_endian, std::size_t word_list_size) {
    word_reader in(formats::network_file, bytes, little_endian);
    network net;
    std::uint16_t length = in.at(0, "the length word");
    // The length word does not count itself: a file of 101 words must say 100. Both a shorter and
    // a longer file are refused.
    if (in.size() != std::size_t{length} + 1)
        in.fail("says it holds " + count_text(length, "word", "words") + " after its length word, but it holds " +
                 std::to_string(in.size() == 0 ? 0 : in.size() - 1));
    net.file_words = length;
    net.model_count = in.at(1, "the model count");
    std::uint16_t entry_count = in.at(2, "the entry count");
    net.word_count = in.at(3, "the word count");
    net.model_set_count = in.at(4, "the model set count");
    net.triphone_count = in.at(5, "the triphone count");
    std::uint16_t start_offset = in.at(6, "the offset of the start block");
    std::uint16_t final_offset = in.at(7, "the offset of the final block");

    if (net.word_count != word_list_size)
        in.fail("counts " + count_text(net.word_count, "word", "words") + ", but the word list " +
                formats::word_list_card_file + " has " + std::to_string(word_list_size));

    // The start and final blocks are laid out like an entry but may not end a word. Only their
    // successors are kept; their triphone word is read and dropped.
    network_entry start = decode_block(in, start_offset, "the start block", false);
    network_entry final = decode_block(in, final_offset, "the final block", false);
    net.start = std::move(start.successors);
    net.final = std::move(final.successors);

    net.entries.reserve(entry_count);
    for (std::size_t e = 0; e < entry_count; ++e) {
        // The offset table begins at word 8, after the length word and seven header words. Blocks
        // are reached only through their offsets, so they need not lie in entry order.
        std::uint16_t offset = in.at(8 + e, "the offset of entry " + std::to_string(e));
        net.entries.push_back(decode_block(in, offset, "entry " + std::to_string(e), true));
    }

    // Indices are 0-based: with 12 entries, 11 passes and 12 fails. Once this has passed, a listed
    // index can be used on net.entries directly.
    auto check_entries = [&](const std::vector<std::uint16_t>& list, const std::string& where) {
        for (std::uint16_t x : list)
            if (x >= entry_count)
                in.fail(where + " lists entry " + std::to_string(x) + ", but the network has " +
                        count_text(entry_count, "entry", "entries"));
    };
    check_entries(net.start, "the start block");
    check_entries(net.final, "the final block");
    for (std::size_t e = 0; e < net.entries.size(); ++e) {
        const network_entry& entry = net.entries[e];
        check_entries(entry.successors, "entry " + std::to_string(e));
        if (entry.triphone >= net.triphone_count)
            in.fail("entry " + std::to_string(e) + " uses triphone " + std::to_string(entry.triphone) +
                    ", but the network has " + count_text(net.triphone_count, "triphone", "triphones"));
        // no_word is set apart first; taken as a number it would fail the range check for an entry
        // inside a word.
        if (entry.word != no_word && entry.word >= word_list_size)
            in.fail("entry " + std::to_string(e) + " ends word " + std::to_string(entry.word) +
                    ", but the word list has " + count_text(word_list_size, "word", "words"));
    }
    return net;
}

// The command and settings table: eight sections of 16-bit words, least
// significant byte first, without gaps.
command_table decode_command_table(const std::string& bytes) {
    word_reader in(formats::command_table_file, bytes, true);
    command_table table;
    std::size_t at = 0;
    // Serves only the part before the variant groups; each attempt below counts with its own pos.
    auto next = [&](const std::string& what) { return in.at(at++, what); };

    for (std::size_t i = 0; i < table.header.size(); ++i) table.header[i] = next("the header");
    // The slot loop below reads exactly 40 entries, so no other number can be decoded. The other
    // five header words are stored as they are.
    if (table.header[0] != 40)
        in.fail("has " + std::to_string(table.header[0]) + " command entries in its header, not 40");

    std::uint16_t magic_count = next("the number of magic words");
    if (magic_count > 2) in.fail("lists " + std::to_string(magic_count) + " magic words, more than two");
    for (unsigned i = 0; i < magic_count; ++i) table.magic_words.push_back(next("a magic word"));

    // A variant group follows for each magic word that has variants; the
    // table does not say which, so the groups are told apart from the command
    // entries by their place: as many groups as make the rest of the file fit.
    // They are read greedily (at most one per magic word) as long as the
    // remaining words still decode as a table.
    std::size_t groups_start = at;
    std::optional<command_table> best;
    std::optional<card_error> first_error;
    // The largest number of groups is tried first: with two magic words 2, then 1, then 0. The
    // decrement inside the condition lets the body run with 0 and then ends the loop.
    for (unsigned groups = magic_count + 1; groups-- > 0;) {
        // Every attempt starts from a new copy of the part already read and from the same
        // position, so a failed one leaves nothing behind.
        command_table attempt = table;
        std::size_t pos = groups_start;
        try {
            auto take = [&](const std::string& what) { return in.at(pos++, what); };
            for (unsigned g = 0; g < groups; ++g) {
                std::uint16_t n = take("a variant group");
                // A variant group and a command entry have the same form, a count of up to five
                // and that many words. A wrong number of groups may therefore pass here and show
                // only further on.
                if (n > 5) in.fail("has a variant group of " + std::to_string(n) + " words, more than five");
                std::vector<std::uint16_t> group;
                for (unsigned i = 0; i < n; ++i) group.push_back(take("a variant"));
                attempt.variant_groups.push_back(std::move(group));
            }
            // Slot numbers in ascending order; the extension records must follow in the same
            // order.
            std::vector<unsigned> extension_slots;
            for (unsigned slot = 1; slot <= 40; ++slot) {
                command_slot command;
                command.number = slot;
                std::string name = "command entry " + std::to_string(slot);
                std::uint16_t n = take(name);
                if (n > 5) in.fail(name + " has " + std::to_string(n) + " words, more than five");
                for (unsigned i = 0; i < n; ++i) command.words.push_back(take(name));
                // Starts as n > 0, so an entry without words is not taken for an extension
                // command.
                bool all_empty = n > 0;
                for (std::uint16_t w : command.words) all_empty = all_empty && w == 0xFFFF;
                command.uses_extension = all_empty;
                if (all_empty) extension_slots.push_back(slot);
                attempt.slots.push_back(std::move(command));
            }
            std::uint16_t records = take("the number of extension commands");
            if (records != extension_slots.size())
                in.fail("has " + count_text(records, "extension command", "extension commands") + ", but " +
                        std::to_string(extension_slots.size()) + " command entries use an extension");
            for (unsigned r = 0; r < records; ++r) {
                std::uint16_t index = take("an extension command");
                // Records count commands from 0, slots from 1: if commands 3 and 7 use an
                // extension, the records must carry 2 and then 6. Passing this also keeps index
                // inside attempt.slots.
                if (index != extension_slots[r] - 1)
                    in.fail("has an extension command for command " + std::to_string(index + 1) + " where command " +
                            std::to_string(extension_slots[r]) + " is expected");
                command_slot& command = attempt.slots[index];
                command.extension = take("an extension command");
                command.extension_position = take("an extension command");
                // Keeps the later lookup in places within bounds too, since places gets one item
                // per word of the command.
                if (command.extension_position >= command.words.size())
                    in.fail("command " + std::to_string(index + 1) + " has its extension at place " +
                            std::to_string(command.extension_position + 1) + " of " +
                            std::to_string(command.words.size()));
                // A record has five places whatever the length of the command: for three words,
                // places 0 to 2 are kept and places 3 and 4 must hold 0xFFFF.
                for (unsigned i = 0; i < 5; ++i) {
                    std::uint16_t place = take("an extension command");
                    if (i < command.words.size()) {
                        command.places.push_back(place);
                    } else if (place != 0xFFFF) {
                        in.fail("command " + std::to_string(index + 1) + " has a word in place " +
                                std::to_string(i + 1) + " beyond its " + std::to_string(command.words.size()));
                    }
                }
                // The extension number is stored twice, by itself and among the places, and the
                // two must agree.
                if (command.places[command.extension_position] != command.extension)
                    in.fail("command " + std::to_string(index + 1) + " does not hold its extension " +
                            std::to_string(command.extension) + " at its place");
            }
            std::uint16_t groups_count = take("the number of extension groups");
            for (unsigned d = 0; d < groups_count; ++d) {
                extension_group group;
                group.extension = take("an extension group");
                std::uint16_t m = take("an extension group");
                // A group stores all its words before its values: two pairs lie as word, word,
                // value, value and take 4 words. Hence the two loops, the second completing the
                // pairs the first has made.
                if (pos + 2 * std::size_t{m} > in.size())
                    in.fail("has an extension group of " + std::to_string(m) + " values, more than the file holds");
                for (unsigned i = 0; i < m; ++i) group.values.push_back({take("a word"), 0});
                // The cast brings back the sign: 0xFFFF is the value -1.
                for (unsigned i = 0; i < m; ++i) group.values[i].second = static_cast<std::int16_t>(take("a value"));
                attempt.extensions.push_back(std::move(group));
            }
            for (std::size_t i = 0; i < attempt.settings.size(); ++i) attempt.settings[i] = take("the settings");
            attempt.fuzzy = static_cast<std::int16_t>(take("the fuzzy level"));
            // A full fit is the last test of the number of groups. Every read was checked, so pos
            // cannot be past the end and the difference cannot wrap.
            if (pos != in.size())
                in.fail("has " + count_text(in.size() - pos, "word", "words") + " after the fuzzy level");
            attempt.file_words = in.size();
            // The first number of groups that fits wins; smaller ones are not tried.
            best = std::move(attempt);
            break;
        } catch (const card_error& error) {
            // Keeps the error of the attempt with the most groups; those of later attempts are
            // dropped.
            if (!first_error) first_error = error;
        }
    }
    // The loop runs at least once, with no groups when there are no magic words, so without a best
    // attempt first_error is set.
    if (!best) throw *first_error;
    return *best;
}

// The information text appended to the copy of LNG-0.bin: from the dashed
// line before " User specific" to the end; carriage returns of a Windows
// card are dropped.
std::optional<std::string> find_information(const std::string& bytes) {
    const std::string marker = std::string(53, '-') + "\n User specific";
    const std::string windows_marker = std::string(53, '-') + "\r\n User specific";
    // The last match counts if there are several, and the Windows form is tried only when the
    // plain one is nowhere. If the dashed line is longer than 53, the text starts at its last 53
    // dashes.
    std::size_t at = bytes.rfind(marker);
    if (at == std::string::npos) at = bytes.rfind(windows_marker);
    if (at == std::string::npos) return std::nullopt;
    std::string text;
    for (std::size_t i = at; i < bytes.size(); ++i)
        if (bytes[i] != '\r') text.push_back(bytes[i]);
    return text;
}

}  // namespace

// The base class is built before file_, so the message is made before file is moved from. An empty
// name leaves out the prefix, which read_card uses for the directory itself.
card_error::card_error(std::string file, const std::string& what)
    : std::runtime_error(file.empty() ? what : file + ": " + what), file_(std::move(file)) {}

// The match is exact, on the text as decode_word_list leaves it, without a NUL tail or a CR.
std::optional<std::uint16_t> card::word_index(const std::string& text) const {
    auto found = lines.find(text);
    if (found == lines.end()) return std::nullopt;
    return found->second;
}

// The index has 32 bits, so no_word can be passed as well and gives "#4294967295".
std::string card::word_text(std::uint32_t index) const {
    if (index < words.size()) return words[index];
    std::string text = std::to_string(index);
    text.insert(text.begin(), '#');
    return text;
}

// Built on the first call and kept, so the reference stays valid. A file not named here is neither
// read by read_card nor listed in card::files.
const std::vector<std::string>& card_file_names() {
    static const std::vector<std::string> names = {
        formats::information_file,        formats::network_file,          formats::word_list_card_file,
        formats::triphones_file,          "boot5505.bin",                 formats::half_dimension_file,
        formats::models_file,             formats::means_card_file,       formats::variances_card_file,
        formats::matrices_card_file,      formats::state_offsets_card_file, formats::states_card_file,
        formats::gconsts_card_file,       formats::switches_file,         "boot5517.bin",
        "boot5518.bin",                   "boot5519.bin",                 "boot5520.bin",
        formats::command_table_file,      "boot5523.bin",                 "boot5524.bin",
        "scale.bin",
    };
    return names;
}

// The order matters: the network needs the byte order and the number of words, and the triphones
// file is checked against the decoded network.
card decode_card(const card_bytes& files) {
    card decoded;
    decoded.words = decode_word_list(required_file(files, formats::word_list_card_file));
    // With at most 65535 words the highest index is 65534, so the cast to 16 bits below loses
    // nothing.
    if (decoded.words.size() > device_word_limit)
        throw card_error(formats::word_list_card_file, "has " + std::to_string(decoded.words.size()) +
                                                           " words, more than the device can number");
    // Assigns instead of inserting, so a later line replaces an earlier one: a word at indices 2
    // and 5 gets 5.
    for (std::size_t i = 0; i < decoded.words.size(); ++i)
        decoded.lines[decoded.words[i]] = static_cast<std::uint16_t>(i);
    decoded.little_endian = decode_byte_order(files);
    decoded.net = decode_network(required_file(files, formats::network_file), decoded.little_endian,
                                 decoded.words.size());
    decoded.table = decode_command_table(required_file(files, formats::command_table_file));

    if (const std::string* triphones = find_file(files, formats::triphones_file)) {
        word_reader in(formats::triphones_file, *triphones, decoded.little_endian);
        // This file has no length word, so its whole size must match the triphone count of the
        // network.
        if (in.size() != decoded.net.triphone_count)
            in.fail("holds " + count_text(in.size(), "triphone", "triphones") + ", but the network has " +
                    std::to_string(decoded.net.triphone_count));
        for (std::size_t i = 0; i < in.size(); ++i) decoded.centre_phones.push_back(in.at(i, "a phone"));
    }
    if (const std::string* info = find_file(files, formats::information_file))
        decoded.information = find_information(*info);
    // An empty file is listed with size 0, a missing one with no size.
    for (const std::string& name : card_file_names()) {
        const std::string* bytes = find_file(files, name);
        decoded.files.push_back({name, bytes ? std::optional<std::uintmax_t>(bytes->size()) : std::nullopt});
    }
    return decoded;
}

card read_card(const std::string& directory) {
    std::error_code ignored;
    // With an error code the call returns false instead of throwing, so a path that cannot be
    // examined also ends in a card_error.
    if (!std::filesystem::is_directory(directory, ignored))
        throw card_error("", "is no directory");
    card_bytes files;
    for (const std::string& name : card_file_names()) {
        std::string path = (std::filesystem::path(directory) / name).string();
        // Skipping is no error yet: decode_card fails later if the file is a required one. Once a
        // file has opened, a failure to read it ends the reading, even for an optional file.
        if (!platform::opens_for_reading(path)) continue;  // missing
        std::string bytes;
        switch (platform::read_regular_file(path, max_card_file_bytes, bytes)) {
            case platform::read_status::ok:
                files.emplace(name, std::move(bytes));
                break;
            case platform::read_status::not_regular:
                throw card_error(name, "is not a regular file");
            case platform::read_status::too_large:
                throw card_error(name, "is larger than any card file can be");
            case platform::read_status::unreadable:
                throw card_error(name, "cannot be read");
        }
    }
    card decoded = decode_card(files);
    decoded.directory = directory;
    return decoded;
}

}  // namespace inspect
