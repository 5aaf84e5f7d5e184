// The customisation listing (option showcustomize): what a configuration
// file may contain. Written in text mode.
#pragma once

#include <fstream>
#include <ostream>
#include <string>

#include "driver/run_settings.h"

// Opens the listing; prints the progress line; exits with status 12 when the
// file cannot be created.
void open_listing(const std::string& path, std::ofstream& stream);
void write_version_section(std::ostream& stream);
void write_word_section(std::ostream& stream, const std::string& heading, text_list words,
                        const text_list& exclusions);
