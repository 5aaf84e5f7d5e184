// Runs of the compiler and of the check on the same configuration, for the
// tests of check/.
#pragma once

#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "check/check.h"
#include "driver/driver.h"
#include "tests/support/test_support.h"

namespace check_test {

// The sample kit built from examples/kit.
inline const std::string sample_kit = QV_BINARY_ROOT "/sample-kit/";

// The compiler's exit status on the configuration file, run in-process with
// its console output caught.
inline int compiler_status(const std::string& language, const std::string& config_path, const std::string& card,
                           const std::vector<std::string>& options = {}) {
    std::vector<std::string> args{"quorvelcompiler", "-d", language, "-c", config_path, "-s", card};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    std::ostringstream out, err;
    std::streambuf* old_out = std::cout.rdbuf(out.rdbuf());
    std::streambuf* old_err = std::cerr.rdbuf(err.rdbuf());
    const int status = driver::run_compiler(static_cast<int>(argv.size()), argv.data());
    std::cout.rdbuf(old_out);
    std::cerr.rdbuf(old_err);
    return status;
}

// The sources of a small language kit (quorvel-langkit format) on the test
// kits' phones and model: the magic word HALLO, the given words and
// lexicon lines, and the extension FARBE with the given file.
inline std::map<std::string, std::string> small_kit(const std::string& words, const std::string& lexicon,
                                                    const std::string& farbe) {
    const std::string common = QV_SOURCE_ROOT "/tests/grammar/kits/common/";
    std::map<std::string, std::string> sources;
    for (const char* file : {"model.cfg", "phones.txt"}) sources[file] = read_file(common + file);
    sources["letters.txt"] = "A B C D E F G H I J K L M N O P Q R S T U V W X Y Z\n";
    sources["lexicon.dict"] = lexicon;
    sources["magic.txt"] = "HALLO HOLLO HULLA HELLO HALO KALLO BALLO WALLO\n";
    sources["words.txt"] = words;
    sources["extensions.txt"] = "FARBE farbe\n";
    sources["farbe.ext"] = farbe;
    return sources;
}

// "LINE:COLUMN: error|warning: TEXT" lines of a report, for failure messages.
inline std::string listing(const check::report& report) {
    std::string text;
    for (const check::finding& found : report.findings) text += check::format_finding("", found) + "\n";
    return text;
}

inline bool has_finding(const check::report& report, const std::string& id, check::severity level) {
    for (const check::finding& found : report.findings)
        if (found.id == id && found.level == level) return true;
    return false;
}

}  // namespace check_test
