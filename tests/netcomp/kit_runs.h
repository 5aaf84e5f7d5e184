// Language kits built by quorvel-langkit and runs of the standalone network
// compiler slotgen on them, for the tests of the lexicon, the model data and
// the device network files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace kit_runs {

using sources = std::map<std::string, std::string>;

// The kit of the worked example: ONE = o, TWO = t u, END = e; phone codes
// o 0, t 1, u 2, e 3, boundary "sp" 4.
inline sources example_sources() {
    return {
        {"words.txt", "ONE\nTWO\nEND\n"},
        {"magic.txt", "KELVIN KELWIN KELVEN HELVIN KEVIN KALVIN KELVINO KELVA\n"},
        {"lexicon.dict", "ONE o\nTWO t u\nEND e\n"},
        {"phones.txt", "o t u e\n"},
        {"letters.txt", "A B C D E F G H I J K L M N O P Q R S T U V W X Y Z\n"},
    };
}

// Model tables spelled out, two model sets, decision trees. Every phone model
// and the silence model have 3-state matrices (two emitting states); the
// trees give state 0 (left context t) or 1 for the first position and state 2
// for the second; silence uses states 3 and 4; mean 4 and variance 3 are never
// used.
inline std::map<std::string, std::string> exact_tables() {
    return {
        {"LNG-1.bin", "u32 4 2 0 0 1 0 2 0 1\n"},
        {"LNG-5.bin", "u32 45\n"
                      "i16 3 11 12 13 14 15 16 17 18\n"
                      "i16 3 21 22 23 24 25 26 27 28\n"
                      "i16 3 31 32 33 34 35 36 37 38\n"
                      "i16 3 41 42 43 44 45 46 47 48\n"
                      "i16 3 -1 -2 -3 -4 -5 -6 -7 -8\n"},
        {"LNG-6.bin", "u32 5\nu32 0 9 18 27 36\n"},
        {"_qs.bin", "u32 2\nu8 1 1\n"},
        {"_qstbl.bin", "u32 1 0\n"},
        {"_tree.bin", "u32 8\nu16 0 32768 32769 32770\n"},
        {"_treetbl.bin", "u32 44\nu32 8 8 8 8 8 8 8 8 2 0 3\n"},
        {"LNG-10.bin", "u32 23\n"
                       "u16 1 100 0 0\n"
                       "u16 2 200 1 0 300 0 1\n"
                       "u16 1 400 2 1\n"
                       "u16 1 500 3 2\n"
                       "u16 1 600 3 2\n"},
        {"LNG-11.bin", "u32 5\n"},
        {"LNG-3.bin", "u32 5\n"
                      "i16 1 2 3 4\n"
                      "i16 5 6 7 8\n"
                      "i16 9 10 11 12\n"
                      "i16 20000 -30000 13 14\n"
                      "i16 99 99 99 99\n"},
        {"LNG-7.bin", "u32 4\n"
                      "i16 101 102 103 104\n"
                      "i16 105 106 107 108\n"
                      "i16 109 110 111 112\n"
                      "i16 113 114 115 116\n"},
        {"LNG-2.bin", "u32 4\ni16 -11 -12 -13 -14\n"},
        {"LNG-4.bin", "u16 3\nu16 3 4 4\n"},
    };
}

// model.cfg text that writes exactly these tables and nothing else.
inline std::string model_cfg(const std::map<std::string, std::string>& tables) {
    std::string cfg = "generate = 0\n";
    for (const auto& [name, body] : tables) cfg += "table " + name + "\n" + body + "end\n";
    return cfg;
}

// The 16-bit words of a file in the given byte order.
inline std::vector<std::uint16_t> words_of(const std::string& path, int byte_order = 1) {
    std::string bytes = read_file(path);
    std::vector<std::uint16_t> words;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        unsigned a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        words.push_back(static_cast<std::uint16_t>(byte_order ? (b << 8 | a) : (a << 8 | b)));
    }
    return words;
}

// A text file as the program writes it: CR LF line ends on Windows.
inline std::string as_text(const std::string& text) {
    if (!platform::is_windows) return text;
    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return crlf;
}

// Expected words written with signed values where that reads better.
inline std::vector<std::uint16_t> words(std::initializer_list<long> values) {
    std::vector<std::uint16_t> out;
    for (long v : values) out.push_back(static_cast<std::uint16_t>(v & 0xFFFF));
    return out;
}

struct run {
    program_result result;
    std::string out_dir;
};

// Runs slotgen on the grammar text with the arguments after the language
// directory (the driver's are "" 1 0 1 1 0 0 2).
inline run compile(const std::string& name, const std::string& kit, const std::string& grammar,
                   const std::vector<std::string>& rest = {"", "1", "0", "1", "1", "0", "0", "2"},
                   const std::string& out_dir = "") {
    run r;
    std::string work = fresh_directory(name + "-run");
    write_file(work + "/grammar.txt", grammar);
    r.out_dir = out_dir.empty() ? fresh_directory(name + "-out") : out_dir;
    std::vector<std::string> args = {work + "/grammar.txt", r.out_dir, kit};
    args.insert(args.end(), rest.begin(), rest.end());
    r.result = run_program(QV_SLOTGEN, args);
    return r;
}

inline const std::string loaded = " Language files sucessfully loaded \n";
inline const std::string success = loaded + " Quorvel Files are written successfully\n";
inline const std::string files_missing = "Files missing\n";
inline const std::string does_not_fit = loaded + " ! Grammar doesnot fit to pre-learned vocabulary\n";
inline const std::string output_error = loaded + " ! Grammar output error\n";

inline const std::string example_grammar = "start( _Entry ).\n_Entry ---> ( ONE | TWO ) END .\n";

}  // namespace kit_runs
