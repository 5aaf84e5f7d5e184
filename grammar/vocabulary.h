// The pre-learned vocabulary: word list, magic-word table, extension list and
// extension files of the language directory.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "config/line_list.h"
#include "diagnostics/diagnostics.h"

namespace grammar {

using config::text_list;
// Ordered by byte-wise comparison of the keys (std::string's operator<).
using word_number_map = std::map<std::string, std::int32_t>;
using magic_table = std::map<std::string, text_list>;
using phrase_id_lists = std::vector<std::vector<std::int32_t>>;
using extension_value_map = std::map<std::string, std::int32_t>;

// An extension word's number: 256 plus its position in the extension list.
// Word numbers stay below it.
inline constexpr std::int32_t first_extension_id = 256;

// What the customisation listing and the companion read of the language
// directory: every word held in memory.
struct vocabulary {
    text_list words;           // LNG-41.bin, upper-cased, underscores removed
    magic_table magic_word_table;
    text_list stripped_words;  // the entries of words that held an underscore, as they are now
};

// Reads LNG-41.bin (required), LNG-21.bin and LNG-22.bin (optional; only its
// errors count) of source_dir (which ends in "/").
vocabulary read_vocabulary(const std::string& source_dir);

// Removes every "_" from the entries of words that contain one; returns a
// copy of each changed entry, in order.
text_list strip_underscores(text_list& words);

// 0 when the word is in the list, -1 otherwise; when warn is set, a missing
// word also gives it warning 5.
std::int32_t vocabulary_contains(const text_list& vocabulary_words, const std::string& word,
                                 const diagnostics::warning_sink& warn = {});

// Membership in the vocabulary word list, however it is held.
class word_lookup {
public:
    virtual bool contains(std::string_view word) const = 0;
    // These words are about to be looked up: a list read from its file
    // answers all of them with one more read. Nothing to do for a list in
    // memory.
    virtual void expect(const text_list& words) const;

protected:
    ~word_lookup() = default;
};

// Look-ups in a word list of several hundred thousand words: a hash table of
// positions, built once in one pass over the list. It keeps no pointer into
// the list; every look-up is given the list it was built from (or an equal
// copy of it) and answers exactly as walking that list would.
class word_index {
public:
    word_index() = default;
    explicit word_index(const text_list& words);
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    // The first position of the word in the list; npos when it is not there.
    std::size_t position(const text_list& words, std::string_view word) const;
    bool contains(const text_list& words, std::string_view word) const { return position(words, word) != npos; }

private:
    std::vector<std::uint32_t> slots_;  // 1 + position in the list; 0 = free
    std::size_t mask_ = 0;
};

// A list in memory with an index of it, both kept by the caller.
class indexed_words final : public word_lookup {
public:
    indexed_words(const text_list& words, const word_index& index) : words_(words), index_(index) {}
    bool contains(std::string_view word) const override { return index_.contains(words_, word); }

private:
    const text_list& words_;
    const word_index& index_;
};

// The word list LNG-41.bin as a compile uses it: read from its file as a
// stream, never held. The first read goes through the whole file (every
// error of read_line_list, at the same point) and answers for the words
// expected; a word asked for later costs one more read of the file, which
// stays open, and is remembered. Words are compared as the list holds them:
// upper-cased, underscores removed.
class word_list final : public word_lookup {
public:
    word_list(const std::string& path, const text_list& expected,
              std::size_t buffer_bytes = config::line_list_file::default_buffer_bytes);
    bool contains(std::string_view word) const override;
    void expect(const text_list& words) const override;

private:
    mutable config::line_list_file file_;
    std::size_t buffer_bytes_;
    mutable std::map<std::string, bool, std::less<>> known_;
};

// vocabulary_contains through an index of the same list.
std::int32_t vocabulary_contains(const text_list& vocabulary_words, const word_index& index, const std::string& word,
                                 const diagnostics::warning_sink& warn = {});
std::int32_t vocabulary_contains(const word_lookup& vocabulary, const std::string& word,
                                 const diagnostics::warning_sink& warn = {});

// A magic word's row holds at least this many sound-alike variants: the
// grammar takes them from position 6 downwards.
inline constexpr std::size_t min_magic_variants = 6;

// The rows of LNG-21.bin. Error 16 (with a line on standard error naming the
// line and what is wrong) for a stored character that is not a number or a
// row with fewer than min_magic_variants variants; status 2 when the file is
// missing or not a regular file; error 23 when it is too large.
magic_table read_magic_word_table(const std::string& path);

// Grammar tokens (section 1) and spoken values (section 2) of one extension
// file; marker separates the sections. Error 16 (with a line on standard
// error naming the line and what is wrong) for a token with a blank, an
// operator joined to other characters, a spoken word given twice, without a
// decimal 32-bit value or not among the tokens; status 2 when the file is
// missing or not a regular file; error 23 when it is too large.
struct extension_file {
    text_list tokens;
    extension_value_map values;
};
extension_file read_extension_file(const std::string& path, const std::string& marker);

// The extensions of a language directory: the list LNG-43.bin, read on first
// use (a run that needs no extension never reads it), and the files of the
// extensions that commands have used so far.
class extension_store {
public:
    explicit extension_store(std::string source_dir) : source_dir_(std::move(source_dir)) {}
    // A store whose list has been read already (the names' files unknown).
    extension_store(std::string source_dir, text_list list);

    // The list, read first when it is still empty; error 21 when the
    // language directory has none. Error 16 (with a line on standard error)
    // for a line of blanks only or a file name that is not a plain name in
    // the language directory (empty, ".", "..", or with "/", "\\" or ":").
    const text_list& extension_list();
    // Error 16 when a name of the list read so far is a word of the
    // vocabulary: commands would take it for the word. Checks once.
    void check_outside(const text_list& vocabulary_words);
    void check_outside(const text_list& vocabulary_words, const word_index& index);
    void check_outside(const word_lookup& vocabulary);
    bool is_extension(const std::string& word);
    // 256 + position in the list, or -1.
    std::int32_t extension_id(const std::string& word);

    // The list as read so far, without reading it.
    const text_list& loaded_list() const { return list_; }
    bool listed(const std::string& word) const;

    // Source directory + the file named for the word; internal error 117
    // when the list names no file entry for it.
    std::string file_path(const std::string& word) const;

    // Contents of an extension's file once a command has used it.
    void store(const std::string& word, extension_file contents);
    const text_list* tokens(const std::string& word) const;
    const extension_value_map* values(const std::string& word) const;

private:
    void load();

    std::string source_dir_;
    text_list list_;
    std::map<std::string, std::size_t> positions_;  // name -> position in list_
    std::vector<std::size_t> lines_;                // line of LNG-43.bin per name of list_
    std::string list_path_;
    bool outside_checked_ = false;
    std::map<std::string, std::string> files_;
    std::map<std::string, extension_file> used_;
};

// "[EXTENSIONS]" and the extension words, one per line (reads the list
// first; error 21 when there is none).
void write_extension_listing(std::ostream& stream, extension_store& extensions);

}  // namespace grammar
