// Program-wide run settings and the types that travel between the stages.
//
// The values are plain program-wide variables, one instance each, set by the
// driver's option phase and read by the stages. The run is single-threaded.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>


using text_list = std::vector<std::string>;
// Ordered by byte-wise comparison of the keys (std::string's operator<).
using word_number_map = std::map<std::string, std::int32_t>;
using magic_table = std::map<std::string, text_list>;
using phrase_id_lists = std::vector<std::vector<std::int32_t>>;

extern std::string program_name;        // "QuorvelCompiler"
extern std::string program_version;     // "v2.004" + platform suffix after start-up
extern std::string source_dir;          // always ends in "/" once set
extern std::string vocabulary_path;     // "LNG-41.bin", then source_dir + it
extern std::string showcustomize_path;
extern std::string male_command;        // "TRAINIERE MANN"
extern std::string female_command;      // "TRAINIERE FRAU"
extern std::int32_t fuzzy_level;        // -1, then 3 or the option value
extern std::int32_t fuzzy_given;        // 0, or the option value
extern bool optimizer_off;
extern bool statedetection_on;
extern bool stabilizer_on;
extern const std::array<std::string, 3> exit_words;  // KELVARO, MIRENTU, UNTERHALTUNG
extern const std::string exit_rule_name;             // "_EXITS"
extern text_list magic_words;
// "MagicWord:" line of the grammar writer and one "Command" line per command;
// printed into the information text of the SD card.
extern text_list recognition_listing;
