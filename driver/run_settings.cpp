/*
 * Defines the program-wide settings that the header declares extern and gives them their values
 * from before option handling.
 */
#include "driver/run_settings.h"

std::string program_name = "QuorvelCompiler";
std::string program_version = "v2.004";
std::string source_dir;
std::string vocabulary_path = "LNG-41.bin";
std::string showcustomize_path;
std::string male_command = "TRAINIERE MANN";
std::string female_command = "TRAINIERE FRAU";
std::int32_t fuzzy_level = -1;
std::int32_t fuzzy_given = 0;
bool optimizer_off = false;
bool statedetection_on = true;
bool stabilizer_on = true;
// A namespace-scope const is normally private to its file; the included header's extern
// declaration keeps it linkable.
const std::array<std::string, 3> exit_words = {"KELVARO", "MIRENTU", "UNTERHALTUNG"};
const std::string exit_rule_name = "_EXITS";
text_list magic_words;
text_list recognition_listing;
