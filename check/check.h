// Checking a configuration against a language directory without compiling
// it to a card: every problem in one pass, each with its place.
//
// The checks are the compiler's own (the configuration value, the settings
// parser, command expansion, the grammar writer, the network compiler's
// lexicon), run so that one problem does not hide the next: each command is
// expanded on its own, each word looked up on its own. Errors are what the
// compiler rejects; warnings are what it silently ignores or changes. A
// configuration without errors is finally compiled whole into a scratch
// directory, so nothing the compiler would reject passes unnoticed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "diagnostics/diagnostics.h"

namespace check {

enum class severity { error, warning };

struct finding {
    std::size_t line = 0;    // 1-based line of the file; 0: the file as a whole
    std::size_t column = 0;  // 1-based byte column; 0 with line 0
    severity level = severity::error;
    std::string id;          // stable name of the kind of finding, e.g. "unknown-word"
    std::string text;        // one sentence for a person, suggestions included
    unsigned command = 0;    // the command number 1 .. 40 it concerns; 0 none
    std::vector<std::string> suggestions;  // closest known words or keys, nearest first
    int code = 0;            // the compiler's error or warning code it stands for; 0 none
};

struct report {
    std::vector<finding> findings;  // sorted by line, then column (file-wide ones first)
    // Findings beyond check_options::max_findings: counted, not kept.
    std::size_t omitted_errors = 0;
    std::size_t omitted_warnings = 0;
    // All errors and warnings found, the omitted ones included.
    std::size_t errors() const;
    std::size_t warnings() const;
};

// The compiler options that change what is checked (-z, -o, -n).
struct check_options {
    int fuzzy_level = 3;
    bool optimizer_off = false;        // -o: duplicates are not rejected then
    bool statedetection_on = true;     // -n switches it and the stabiliser off
    // Compile a configuration without errors into a scratch directory as the
    // last check.
    bool trial_compile = true;
    // At most this many findings are kept (the first ones the checks make);
    // 0 keeps all. A file of a million broken lines stays cheap to report.
    std::size_t max_findings = 10000;
};

// Checks the configuration file's bytes (config_name is the path the
// compiler's messages show) against language_dir. Throws
// diagnostics::failure when the language directory cannot be read (no
// vocabulary, a broken magic-word table): then nothing can be checked.
report check_configuration(const std::string& language_dir, const std::string& config_name,
                           const std::string& config_bytes, const check_options& options = {});

// The same for a file; throws diagnostics::failure::file_not_found when the
// file cannot be read.
report check_configuration_file(const std::string& language_dir, const std::string& config_path,
                                const check_options& options = {});

// "CONFIG:LINE:COLUMN: error: text" ("CONFIG: error: text" for the file as
// a whole).
std::string format_finding(const std::string& config_name, const finding& finding);
// A failure of the compiler's stages for a person: "cannot read PATH" for a
// missing file, else the detail naming the line when there is one, else the
// compiler's message (or its internal error number).
std::string describe_failure(const diagnostics::failure& failure);

// "N errors, M warnings" ("1 error", "1 warning" in the singular), counting
// the omitted findings too.
std::string summary_line(const report& report);

}  // namespace check
