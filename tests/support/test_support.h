// Helpers shared by the tests: run a built program the way a user does and
// look at what it printed and wrote.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

struct program_result {
    int status = -1;      // exit status of the program
    std::string out;      // standard output, byte for byte
    std::string err;      // standard error, byte for byte
};

// Runs program with the arguments (each passed as one argument) in the
// working directory cwd (empty: the current one). Standard input is empty.
// The output is captured in files of the running test's folder.
program_result run_program(const std::string& program, const std::vector<std::string>& args,
                           const std::string& cwd = "");

std::string read_file(const std::string& path);     // whole file in binary mode; "" when missing
void write_file(const std::string& path, const std::string& bytes);  // binary mode, creates parents
bool file_exists(const std::string& path);
// Copies the files below directory from into directory to (created when
// missing), replacing files of the same name.
void copy_tree(const std::string& from, const std::string& to);

// Everything below directory: relative path -> bytes, "<dir>" for a directory.
std::map<std::string, std::string> directory_snapshot(const std::string& directory);

// A fresh empty directory in the running test's own folder below the build
// tree (test-work/<TestSuite.TestName>/<name>; outside a test, a folder of
// this process), removed and recreated on every call with the same name. Tests
// may run at the same time; each keeps to its own folder.
std::string fresh_directory(const std::string& name);

// Writes the source files (name -> content, in the language-kit source
// format) into a fresh folder <name>-src and builds them with quorvel-langkit
// into a fresh folder <name>-kit. Returns the kit's path with the trailing "/"
// of a language directory; a failed build fails the calling test.
std::string build_language_kit(const std::string& name, const std::map<std::string, std::string>& sources);

// The blocks the diagnostics print, as the user sees them on standard output.
std::string warning_block(const std::string& message, int code);
std::string error_block(const std::string& message, int code);
std::string internal_error_block(int code);

