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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>

#include <boost/lexical_cast.hpp>
#include <boost/tokenizer.hpp>

#include "driver/diagnostics.h"
#include "formats/scramble.h"

text_list extension_list;
std::map<std::string, std::string> extension_files;
std::map<std::string, text_list> extension_tokens;
std::map<std::string, std::map<std::string, std::int32_t>> extension_values;
text_list expanded_extensions;

namespace {

using blank_tokenizer = boost::tokenizer<boost::char_separator<char>>;
const boost::char_separator<char> blank_separator(" ");

[[noreturn]] void file_not_found(const std::string& path) {
    std::cerr << "File : \"" << path << " \" not found" << std::endl;
    std::exit(2);
}

[[noreturn]] void not_in_proper_format(const std::string& path) {
    report_error(code::extension_format, "File : \"" + path + " \" not in proper format");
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

std::string upper_case(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

std::int32_t vocabulary_contains(const text_list& vocabulary_words, const std::string& word, bool warn) {
    if (std::find(vocabulary_words.begin(), vocabulary_words.end(), word) != vocabulary_words.end()) return 0;
    if (warn)
        report_warning(code::vocabulary_incomplete,
                       "Used Glossant is compatible, but may not use all features of QuorvelCompiler!");
    return -1;
}

magic_table read_magic_word_table(const std::string& path) {
    text_list lines;
    if (!read_lines(path, lines)) file_not_found(path);
    magic_table table;
    for (const std::string& line : lines) {
        std::string key, field;
        text_list variants;
        for (char c : decode_line(line, formats::scramble::table_key, path)) {
            if (c != ' ') {
                field += c;
                continue;
            }
            if (key.empty()) key = upper_case(field);
            else variants.push_back(upper_case(field));
            field.clear();
        }
        // Characters after the last blank do not form a field.
        if (!key.empty()) table[key] = variants;
    }
    return table;
}

void load_extension_list(const std::string& source_directory) {
    text_list lines;
    read_lines(source_directory + "/" + "LNG-43.bin", lines);  // a missing list is caught below
    for (const std::string& line : lines) {
        if (line.empty()) break;
        text_list fields;
        for (const std::string& token : blank_tokenizer(line, blank_separator)) fields.push_back(token);
        if (fields.empty()) report_internal_error(code::extension_list_line);
        const std::string& word = fields[0];
        if (std::find(extension_list.begin(), extension_list.end(), word) == extension_list.end())
            extension_list.push_back(word);
        extension_files[word] = fields.size() > 1 ? fields[1] : std::string();
    }
    if (extension_list.empty())
        report_error(code::vocabulary_too_old, "This Version of quorvelcompiler needs Glossant > V2.026");
}

bool is_extension(const std::string& word) {
    if (extension_list.empty()) load_extension_list(source_dir);
    return std::find(extension_list.begin(), extension_list.end(), word) != extension_list.end();
}

std::int32_t extension_id(const std::string& word) {
    if (extension_list.empty()) load_extension_list(source_dir);
    auto it = std::find(extension_list.begin(), extension_list.end(), word);
    if (it == extension_list.end()) return -1;
    return 256 + static_cast<std::int32_t>(it - extension_list.begin());
}

void read_extension_file(const std::string& path, const std::string& marker, text_list& tokens,
                         std::map<std::string, std::int32_t>& values) {
    text_list lines;
    if (!read_lines(path, lines)) file_not_found(path);
    unsigned line_key = formats::scramble::first_line_key;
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
        if (values.count(word)) report_internal_error(code::extension_store);
        std::int32_t value = 0;
        if (!boost::conversion::try_lexical_convert(value_text, value)) not_in_proper_format(path);
        values[word] = value;
    }
}

void write_extension_listing(std::ostream& stream) {
    // Loading may end the run (no extension list); what the listing holds so
    // far must reach the file first.
    stream.flush();
    if (extension_list.empty()) load_extension_list(source_dir);
    stream << "[" << "EXTENSIONS" << "]" << std::endl;
    for (const std::string& word : extension_list) stream << word << '\n';
}
