// The pre-learned vocabulary of the language directory.
//
// LNG-41.bin (word list) is read by the driver with the line list reader;
// this file reads the rest:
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
#include <filesystem>
#include <fstream>

#include <boost/lexical_cast.hpp>
#include <boost/tokenizer.hpp>

#include "formats/language_files.h"
#include "formats/scramble.h"

namespace grammar {

namespace {

using diagnostics::failure;
namespace code = diagnostics::code;
namespace scramble = formats::scramble;

using blank_tokenizer = boost::tokenizer<boost::char_separator<char>>;
const boost::char_separator<char> blank_separator(" ");

[[noreturn]] void not_in_proper_format(const std::string& path) {
    throw failure::error(code::extension_format, "File : \"" + path + " \" not in proper format");
}
// Whole file as lines (without their line feeds and without a carriage
// return right before a line feed). False when the file cannot be opened.
bool read_lines(const std::string& path, text_list& lines) {
    // A directory opens like a file on some systems but holds no lines.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return true;
}

// Decodes one stored line: every blank-separated token is a decimal integer
// standing for one character. Anything else is a format error of the file.
std::string decode_line(const std::string& line, unsigned key, const std::string& path) {
    std::string decoded;
    for (const std::string& token : blank_tokenizer(line, blank_separator)) {
        long long value = 0;
        if (!boost::conversion::try_lexical_convert(token, value)) not_in_proper_format(path);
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
    // Of the second word list only a malformed continuation counts: the
    // stripped words take its place.
    config::read_line_list(source_dir + formats::second_word_list_file, config::file_mode::optional);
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

std::int32_t vocabulary_contains(const text_list& vocabulary_words, const std::string& word,
                                 const diagnostics::warning_sink& warn) {
    if (std::find(vocabulary_words.begin(), vocabulary_words.end(), word) != vocabulary_words.end()) return 0;
    if (warn)
        warn({code::vocabulary_incomplete,
              "Used Glossant is compatible, but may not use all features of QuorvelCompiler!",
              "word " + word + " is not in the vocabulary (" + formats::word_list_file + ")"});
    return -1;
}

magic_table read_magic_word_table(const std::string& path) {
    text_list lines;
    if (!read_lines(path, lines)) throw failure::file_not_found(path);
    magic_table table;
    for (const std::string& line : lines) {
        std::string key, field;
        text_list variants;
        for (char c : decode_line(line, formats::scramble::table_key, path)) {
            if (c != ' ') {
                field += c;
                continue;
            }
            if (key.empty()) key = config::upper_case(field);
            else variants.push_back(config::upper_case(field));
            field.clear();
        }
        // Characters after the last blank do not form a field.
        if (!key.empty()) table[key] = variants;
    }
    return table;
}

void extension_store::load() {
    text_list lines;
    // The path keeps the "/" after the directory's own final one; a missing
    // list is caught below.
    read_lines(source_dir_ + "/" + formats::extension_list_file, lines);
    for (const std::string& line : lines) {
        if (line.empty()) break;
        text_list fields;
        for (const std::string& token : blank_tokenizer(line, blank_separator)) fields.push_back(token);
        if (fields.empty()) throw failure::internal_error(code::extension_list_line);
        const std::string& word = fields[0];
        if (std::find(list_.begin(), list_.end(), word) == list_.end()) list_.push_back(word);
        files_[word] = fields.size() > 1 ? fields[1] : std::string();
    }
    if (list_.empty())
        throw failure::error(code::vocabulary_too_old, "This Version of quorvelcompiler needs Glossant > V2.026");
}

const text_list& extension_store::extension_list() {
    if (list_.empty()) load();
    return list_;
}

bool extension_store::is_extension(const std::string& word) {
    const text_list& list = extension_list();
    return std::find(list.begin(), list.end(), word) != list.end();
}

std::int32_t extension_store::extension_id(const std::string& word) {
    const text_list& list = extension_list();
    auto it = std::find(list.begin(), list.end(), word);
    if (it == list.end()) return -1;
    return first_extension_id + static_cast<std::int32_t>(it - list.begin());
}

bool extension_store::listed(const std::string& word) const {
    return std::find(list_.begin(), list_.end(), word) != list_.end();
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
    unsigned line_key = scramble::first_line_key;
    bool in_values = false;
    for (const std::string& line : lines) {
        std::string decoded = decode_line(line, line_key, path);
        ++line_key;
        if (!in_values) {
            // Section 1: one grammar token per line, never a blank in it.
            if (decoded.find(' ') != std::string::npos) not_in_proper_format(path);
            if (decoded == marker) in_values = true;
            else if (!decoded.empty()) tokens.push_back(decoded);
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
        if (values.count(word)) throw failure::internal_error(code::extension_store);
        std::int32_t value = 0;
        if (!boost::conversion::try_lexical_convert(value_text, value)) not_in_proper_format(path);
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
