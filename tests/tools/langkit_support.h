// A small valid kit source folder for the builder's tests; each test replaces
// or adds the files it is about.
#pragma once

#include <map>
#include <string>

#include "tests/support/test_support.h"

inline std::map<std::string, std::string> small_kit() {
    return {
        {"words.txt", "LICHT\nAN\nAUS\nHAUSGEIST\nHAUSGAST\nAUSGEIST\nMAUSGEIST\nHAUSKEIST\nHAUSGEIZ\nRAUSGEIST\n"},
        {"magic.txt", "# wake word\nHAUSGEIST HAUSGAST AUSGEIST MAUSGEIST HAUSKEIST HAUSGEIZ RAUSGEIST HAUSGAST\n"},
        {"extensions.txt", "ZAHL LNG-44.bin\n"},
        {"LNG-44.bin.ext", "( EINS | ZWEI )\n@END\nEINS 1\nZWEI -2\n"},
        {"phones.txt", "a aa ai au ax ch g h ih k l m n s t\n"},
        {"letters.txt", "A B C D E G H I K L M N R S T U Z W\n"},
        {"lexicon.dict", "LICHT l ih ch t\nAN a n\nAUS au s\nHAUSGEIST h au s g ai s t\n"},
        {"model.cfg", "seed = 7\n"},
    };
}

// Writes the sources into a fresh folder named after the test and returns it.
inline std::string write_kit(const std::string& name, const std::map<std::string, std::string>& files) {
    std::string dir = fresh_directory(name);
    for (const auto& [file, content] : files) write_file(dir + "/src/" + file, content);
    return dir;
}

inline program_result run_langkit(const std::string& source, const std::string& output) {
    return run_program(QV_LANGKIT, {source, output});
}
