// Not yet built; each function moves to its own file when it is written.
#include "device/device_image.h"

void read_word_index(const std::string&, word_number_map&) {}
void write_command_table(const std::string&, const std::string&, const text_list&, const magic_table&,
                         const word_number_map&, word_number_map&, const phrase_id_lists&, bool, const text_list&,
                         const text_list&, const text_list&) {}
void make_sd_card_directory(const std::string&) {}
void write_sd_card_files(const std::string&, const std::string&) {}
void copy_file(const std::string&, const std::string&) {}
