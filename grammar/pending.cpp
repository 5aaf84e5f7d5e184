// Not yet built; each function moves to its own file when it is written.
#include "grammar/grammar_writer.h"
#include "grammar/vocabulary.h"

// The functions below ignore their arguments and return fixed results, so these tables stay empty
// as far as they are concerned.
text_list extension_list;
std::map<std::string, std::string> extension_files;
std::map<std::string, text_list> extension_tokens;
std::map<std::string, std::map<std::string, std::int32_t>> extension_values;
text_list expanded_extensions;

// -1 means not found, whatever list is passed.
std::int32_t vocabulary_contains(const text_list&, const std::string&, bool) { return -1; }
magic_table read_magic_word_table(const std::string&) { return {}; }
void load_extension_list(const std::string&) {}
bool is_extension(const std::string&) { return false; }
// Equals first_extension_id, the number of list position 0; is_extension still answers false for
// the same word.
std::int32_t extension_id(const std::string&) { return 256; }
void read_extension_file(const std::string&, const std::string&, text_list&, std::map<std::string, std::int32_t>&) {}
void write_extension_listing(std::ostream&) {}
// Arguments passed by reference keep the caller's contents.
void write_grammar(const text_list&, const text_list&, text_list&, word_number_map&, bool, phrase_id_lists&,
                   text_list&, const magic_table&, text_list&, text_list&) {}
