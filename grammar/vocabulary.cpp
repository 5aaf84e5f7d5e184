// The pre-learned vocabulary of the language directory.
//
// LNG-41.bin (word list) is a line list (config/line_list.h): read whole
// for the listing and the companion, streamed for a compile. This file reads
// the rest:
//   LNG-21.bin  magic-word table, scrambled with scramble::table_key; each
//               line is "WORD VARIANT1 VARIANT2 ... " where every field ends
//               with a (scrambled) blank.
//   LNG-43.bin  extension list, plain text: "NAME FILE" per line, up to the
//               first empty line.
//   FILE        extension file, scrambled with a line key that starts at
//               scramble::first_line_key and grows by one per line: grammar
//               tokens one per line, a line "@END", then "WORD VALUE" lines.
//
// The files are read as bytes; a carriage return in front of a line feed is
// ignored, so kits edited on Windows read the same.
#include "grammar/vocabulary.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>

#include <boost/lexical_cast.hpp>
#include <boost/tokenizer.hpp>

#include "formats/language_files.h"
#include "formats/scramble.h"
#include "formats/text_limits.h"
#include "platform/platform.h"

namespace grammar {

namespace {

using diagnostics::failure;
namespace code = diagnostics::code;
namespace scramble = formats::scramble;

using blank_tokenizer = boost::tokenizer<boost::char_separator<char>>;
const boost::char_separator<char> blank_separator(" ");

// Error 16 with a line for standard error that says where and what.
[[noreturn]] void not_in_proper_format(const std::string& path, std::size_t line, const std::string& reason) {
    throw failure::error(code::extension_format, "File : \"" + path + " \" not in proper format")
        .with_detail("File : \"" + path + " \" line " + std::to_string(line) + ": " + reason);
}

// Whole file as lines (without their line feeds and without a carriage
// return right before a line feed). False when the file is missing or not a
// regular file (a directory, a FIFO, a device); error 23 when it is larger
// than a language text file may be or has a longer line.
bool read_lines(const std::string& path, text_list& lines) {
    namespace limits = formats::text_limits;
    std::string data;
    switch (platform::read_regular_file(path, limits::language_text_bytes, data)) {
    case platform::read_status::ok:
        break;
    case platform::read_status::too_large:
        throw failure::error(code::text_limit, "File : \"" + path + " \" too large: more than " +
                                                   std::to_string(limits::language_text_bytes) + " bytes");
    default:
        return false;
    }
    std::size_t start = 0;
    while (start < data.size()) {
        std::size_t end = data.find('\n', start);
        if (end == std::string::npos) end = data.size();
        if (end - start > limits::language_text_line_bytes)
            throw failure::error(code::text_limit, "File : \"" + path + " \" too large: line " +
                                                       std::to_string(lines.size() + 1) + " is longer than " +
                                                       std::to_string(limits::language_text_line_bytes) + " bytes");
        std::string line = data.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return true;
}

// A file name of the extension list: a plain name inside the language
// directory, never a path that leads elsewhere.
bool plain_file_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

// Decodes one stored line: every blank-separated token is a decimal integer
// standing for one character. Anything else is a format error of the file.
std::string decode_line(const std::string& line, unsigned key, const std::string& path, std::size_t number) {
    std::string decoded;
    for (const std::string& token : blank_tokenizer(line, blank_separator)) {
        long long value = 0;
        if (!boost::conversion::try_lexical_convert(token, value))
            not_in_proper_format(path, number, "stored character \"" + token + "\" is not a decimal number");
        // Only the low 8 bits count; reducing first keeps the sum in range.
        decoded += static_cast<char>(formats::scramble::decode_token(value % 256, key));
    }
    return decoded;
}

}  // namespace

vocabulary read_vocabulary(const std::string& source_dir) {
    vocabulary read;
    read.words = config::read_line_list(source_dir + formats::word_list_file, config::file_mode::required);
    read.magic_word_table = read_magic_word_table(source_dir + formats::magic_word_file);
    // Of the second word list only its errors count: the stripped words take
    // its place.
    config::check_line_list(source_dir + formats::second_word_list_file, config::file_mode::optional);
    read.stripped_words = strip_underscores(read.words);
    return read;
}

text_list strip_underscores(text_list& words) {
    text_list changed;
    for (auto& word : words) {
        if (word.find('_') == std::string::npos) continue;
        word.erase(std::remove(word.begin(), word.end(), '_'), word.end());
        changed.push_back(word);
    }
    return changed;
}

namespace {

std::int32_t not_contained(const std::string& word, const diagnostics::warning_sink& warn) {
    if (warn)
        warn({code::vocabulary_incomplete,
              "Used Glossant is compatible, but may not use all features of QuorvelCompiler!",
              "word " + word + " is not in the vocabulary (" + formats::word_list_file + ")"});
    return -1;
}

}  // namespace

std::int32_t vocabulary_contains(const text_list& vocabulary_words, const std::string& word,
                                 const diagnostics::warning_sink& warn) {
    if (std::find(vocabulary_words.begin(), vocabulary_words.end(), word) != vocabulary_words.end()) return 0;
    return not_contained(word, warn);
}

std::int32_t vocabulary_contains(const text_list& vocabulary_words, const word_index& index, const std::string& word,
                                 const diagnostics::warning_sink& warn) {
    return vocabulary_contains(indexed_words(vocabulary_words, index), word, warn);
}

std::int32_t vocabulary_contains(const word_lookup& vocabulary, const std::string& word,
                                 const diagnostics::warning_sink& warn) {
    if (vocabulary.contains(word)) return 0;
    return not_contained(word, warn);
}

void word_lookup::expect(const text_list&) const {}

namespace {

// The hash of word_index: a word's length and its first and last bytes (up
// to eight of each, overlapping when the word is short), mixed. Cheaper
// than hashing every byte, for the many lines of a word list that get past
// the line filter and are looked up.
std::uint64_t word_key(std::string_view text) {
    const std::size_t n = text.size();
    const char* const bytes = text.data();
    std::uint64_t head = 0, tail = 0;
    if (n >= 8) {
        std::memcpy(&head, bytes, 8);
        std::memcpy(&tail, bytes + n - 8, 8);
    } else if (n >= 4) {
        std::uint32_t a = 0, b = 0;
        std::memcpy(&a, bytes, 4);
        std::memcpy(&b, bytes + n - 4, 4);
        head = a;
        tail = b;
    } else if (n > 0) {
        head = std::uint64_t{static_cast<unsigned char>(bytes[0])} |
               std::uint64_t{static_cast<unsigned char>(bytes[n / 2])} << 8 |
               std::uint64_t{static_cast<unsigned char>(bytes[n - 1])} << 16;
    }
    const std::uint64_t mixed = (head * 0x9E3779B97F4A7C15u) ^ std::rotl(tail * 0xC2B2AE3D27D4EB4Fu, 29) ^ n;
    return mixed ^ (mixed >> 31);
}

// One read of the word list for a set of words: which of them the list
// holds. Most lines are plain words; the filter lets through only those of
// a length and first and last byte that some word of the set has, and the
// index of the set settles those.
class word_finder final : public config::line_visitor {
public:
    explicit word_finder(text_list words) : words_(std::move(words)) {
        std::sort(words_.begin(), words_.end());
        words_.erase(std::unique(words_.begin(), words_.end()), words_.end());
        found_.assign(words_.size(), false);
        // At most a quarter of the slots taken; each keeps its word's whole
        // key, so that a line that is none of the words (most of those the
        // filter lets through) is told apart without comparing bytes. Not a
        // word_index: that one keeps positions only (4 bytes a slot, for
        // lists of hundreds of thousands of words), and compares bytes.
        std::size_t size = 16;
        while (size < 4 * words_.size()) size *= 2;
        slots_.assign(size, slot{});
        mask_ = size - 1;
        for (std::size_t k = 0; k < words_.size(); ++k) {
            const std::uint64_t key = word_key(words_[k]);
            std::size_t at = key & mask_;
            while (slots_[at].position != 0) at = (at + 1) & mask_;
            slots_[at] = {key, static_cast<std::uint32_t>(k + 1)};
        }
        for (const std::string& word : words_) filter_.add(word);
    }
    const config::line_filter& filter() const { return filter_; }
    const text_list& words() const { return words_; }
    bool found(std::size_t k) const { return found_[k]; }

    void line(std::string_view text) override {
        // The entries of the list lose their underscores (strip_underscores).
        if (text.find('_') != std::string_view::npos) {
            stripped_.assign(text);
            stripped_.erase(std::remove(stripped_.begin(), stripped_.end(), '_'), stripped_.end());
            text = stripped_;
        }
        const std::uint64_t key = word_key(text);
        for (std::size_t at = key & mask_; slots_[at].position != 0; at = (at + 1) & mask_) {
            const std::size_t k = slots_[at].position - 1;
            if (slots_[at].key == key && words_[k] == text) {
                found_[k] = true;
                return;
            }
        }
    }

private:
    struct slot {
        std::uint64_t key = 0;
        std::uint32_t position = 0;  // 1 + position in words_; 0 = free
    };
    text_list words_;   // sorted, each once
    std::vector<bool> found_;
    std::vector<slot> slots_;
    std::size_t mask_ = 0;
    config::line_filter filter_;
    std::string stripped_;
};

}  // namespace

word_list::word_list(const std::string& path, const text_list& expected, std::size_t buffer_bytes)
    : file_(path, config::file_mode::required), buffer_bytes_(buffer_bytes) {
    // The first read goes through the whole file even for no word at all:
    // its errors count.
    word_finder finder(expected);
    file_.scan(finder.filter(), finder, buffer_bytes_);
    for (std::size_t k = 0; k < finder.words().size(); ++k) known_.emplace(finder.words()[k], finder.found(k));
}

void word_list::expect(const text_list& words) const {
    text_list unknown;
    for (const std::string& word : words)
        if (known_.find(word) == known_.end()) unknown.push_back(word);
    if (unknown.empty()) return;
    word_finder finder(std::move(unknown));
    file_.scan(finder.filter(), finder, buffer_bytes_);
    for (std::size_t k = 0; k < finder.words().size(); ++k) known_.emplace(finder.words()[k], finder.found(k));
}

bool word_list::contains(std::string_view word) const {
    auto known = known_.find(word);
    if (known != known_.end()) return known->second;
    expect(text_list{std::string(word)});
    return known_.find(word)->second;
}

word_index::word_index(const text_list& words) {
    // At most half the slots taken, so that a probe ends soon.
    std::size_t size = 16;
    while (size < 2 * words.size()) size *= 2;
    slots_.assign(size, 0);
    mask_ = size - 1;
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::string_view word = words[k];
        std::size_t slot = word_key(word) & mask_;
        // A word already there keeps its slot: the first position counts.
        while (slots_[slot] != 0 && words[slots_[slot] - 1] != word) slot = (slot + 1) & mask_;
        if (slots_[slot] == 0) slots_[slot] = static_cast<std::uint32_t>(k + 1);
    }
}

std::size_t word_index::position(const text_list& words, std::string_view word) const {
    if (slots_.empty()) return npos;
    for (std::size_t slot = word_key(word) & mask_; slots_[slot] != 0; slot = (slot + 1) & mask_) {
        const std::size_t position = slots_[slot] - 1;
        if (position < words.size() && words[position] == word) return position;
    }
    return npos;
}

magic_table read_magic_word_table(const std::string& path) {
    text_list lines;
    if (!read_lines(path, lines)) throw failure::file_not_found(path);
    magic_table table;
    for (std::size_t number = 1; number <= lines.size(); ++number) {
        const std::string& line = lines[number - 1];
        std::string key, field;
        text_list variants;
        for (char c : decode_line(line, formats::scramble::table_key, path, number)) {
            if (c != ' ') {
                field += c;
                continue;
            }
            if (key.empty()) key = config::upper_case(field);
            else variants.push_back(config::upper_case(field));
            field.clear();
        }
        // Characters after the last blank do not form a field.
        if (key.empty()) continue;
        // The grammar takes variants from position 6 downwards and the device's
        // table holds five of them: a shorter row cannot serve.
        if (variants.size() < min_magic_variants)
            not_in_proper_format(path, number, "magic word " + key + " has " + std::to_string(variants.size()) +
                                                   " sound-alike variants, at least " +
                                                   std::to_string(min_magic_variants) + " are needed");
        table[key] = variants;
    }
    return table;
}

void extension_store::load() {
    text_list lines;
    // The path keeps the "/" after the directory's own final one; a missing
    // list is caught below.
    const std::string path = source_dir_ + "/" + formats::extension_list_file;
    read_lines(path, lines);
    for (std::size_t number = 1; number <= lines.size(); ++number) {
        const std::string& line = lines[number - 1];
        if (line.empty()) break;
        text_list fields;
        for (const std::string& token : blank_tokenizer(line, blank_separator)) fields.push_back(token);
        if (fields.empty()) not_in_proper_format(path, number, "a line of blanks only (the list ends at an empty line)");
        const std::string& word = fields[0];
        const std::string file = fields.size() > 1 ? fields[1] : std::string();
        if (!plain_file_name(file))
            not_in_proper_format(path, number, "extension " + word + ": \"" + file +
                                                    "\" is not a plain file name of the language directory");
        if (positions_.emplace(word, list_.size()).second) {
            list_.push_back(word);
            lines_.push_back(number);
        }
        files_[word] = file;
    }
    if (list_.empty())
        throw failure::error(code::vocabulary_too_old, "This Version of quorvelcompiler needs Glossant > V2.026");
    list_path_ = path;
}

void extension_store::check_outside(const text_list& vocabulary_words) {
    if (outside_checked_ || list_.empty()) return;
    check_outside(vocabulary_words, word_index(vocabulary_words));
}

void extension_store::check_outside(const text_list& vocabulary_words, const word_index& index) {
    check_outside(indexed_words(vocabulary_words, index));
}

void extension_store::check_outside(const word_lookup& vocabulary) {
    if (outside_checked_ || list_.empty()) return;
    vocabulary.expect(list_);
    for (std::size_t k = 0; k < list_.size(); ++k)
        if (vocabulary.contains(list_[k]))
            not_in_proper_format(list_path_, lines_[k],
                                 "extension " + list_[k] + " is a word of the vocabulary " +
                                     formats::word_list_file);
    outside_checked_ = true;
}

const text_list& extension_store::extension_list() {
    if (list_.empty()) load();
    return list_;
}

bool extension_store::is_extension(const std::string& word) {
    extension_list();
    return listed(word);
}

std::int32_t extension_store::extension_id(const std::string& word) {
    extension_list();
    auto it = positions_.find(word);
    if (it == positions_.end()) return -1;
    return first_extension_id + static_cast<std::int32_t>(it->second);
}

bool extension_store::listed(const std::string& word) const { return positions_.count(word) != 0; }

extension_store::extension_store(std::string source_dir, text_list list) : source_dir_(std::move(source_dir)) {
    for (std::string& word : list)
        if (positions_.emplace(word, list_.size()).second) list_.push_back(std::move(word));
}

std::string extension_store::file_path(const std::string& word) const {
    auto file = files_.find(word);
    if (file == files_.end()) throw failure::internal_error(code::extension_file_name);
    return source_dir_ + file->second;
}

void extension_store::store(const std::string& word, extension_file contents) {
    used_[word] = std::move(contents);
}

const text_list* extension_store::tokens(const std::string& word) const {
    auto it = used_.find(word);
    return it == used_.end() ? nullptr : &it->second.tokens;
}

const extension_value_map* extension_store::values(const std::string& word) const {
    auto it = used_.find(word);
    return it == used_.end() ? nullptr : &it->second.values;
}

extension_file read_extension_file(const std::string& path, const std::string& marker) {
    text_list lines;
    if (!read_lines(path, lines)) throw failure::file_not_found(path);
    extension_file contents;
    text_list& tokens = contents.tokens;
    extension_value_map& values = contents.values;
    std::set<std::string> words;  // the words among the tokens: the spoken words of section 2 come from them
    unsigned line_key = scramble::first_line_key;
    bool in_values = false;
    for (std::size_t number = 1; number <= lines.size(); ++number) {
        std::string decoded = decode_line(lines[number - 1], line_key, path, number);
        ++line_key;
        if (!in_values) {
            // Section 1: one grammar token per line, never a blank in it.
            if (decoded.find(' ') != std::string::npos) not_in_proper_format(path, number, "a grammar token with a blank");
            if (decoded == marker) {
                in_values = true;
            } else if (!decoded.empty()) {
                // An operator stands alone: "(EINS" is neither operator nor word.
                if (decoded.find_first_of("|()[]") != std::string::npos) {
                    if (decoded.size() != 1)
                        not_in_proper_format(path, number,
                                             "grammar token \"" + decoded + "\" joins an operator to other characters");
                } else {
                    words.insert(decoded);
                }
                tokens.push_back(decoded);
            }
            continue;
        }
        // Section 2: spoken word, blank, decimal value (further blanks dropped).
        std::string word, value_text;
        std::size_t blank = decoded.find(' ');
        if (blank == std::string::npos) {
            word = decoded;
        } else {
            word = decoded.substr(0, blank);
            for (char c : decoded.substr(blank + 1))
                if (c != ' ') value_text += c;
        }
        if (word == marker || word.empty()) continue;
        if (values.count(word)) not_in_proper_format(path, number, "spoken word " + word + " has a second value");
        std::int32_t value = 0;
        if (!boost::conversion::try_lexical_convert(value_text, value))
            not_in_proper_format(path, number, "the value of " + word + " is not a decimal number of 32 bits");
        // The device looks the spoken word up in the network's word list,
        // which holds the extension's words and no others of its own.
        if (!words.count(word))
            not_in_proper_format(path, number, "spoken word " + word + " is not among the grammar tokens");
        values[word] = value;
    }
    return contents;
}

void write_extension_listing(std::ostream& stream, extension_store& extensions) {
    // Loading may end the run (no extension list); what the listing holds so
    // far must reach the file first.
    stream.flush();
    const text_list& list = extensions.extension_list();
    stream << "[" << "EXTENSIONS" << "]" << std::endl;
    for (const std::string& word : list) stream << word << '\n';
}

}  // namespace grammar
