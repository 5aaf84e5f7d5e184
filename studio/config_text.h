// A configuration file as text that the page edits in place.
//
// The compiler reads the file as logical lines: a key line ("__NOISE:",
// "__MAGIC WORD:", "__COMMAND5:") and the lines after it up to the next line
// with a colon. Comments ("#" after nothing but blanks), empty lines and the
// line ends of the file are kept as they are; an edit changes only the lines
// of the section it concerns. A section that is missing is added where the
// compiler still reads it right: settings and the magic word before the
// first command (the magic-word block runs up to the first command key),
// commands at the end.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace studio {

// What the page shows of a configuration.
struct config_model {
    std::map<std::string, std::string> settings;  // key ("__NOISE:") -> value word, for keys present
    std::vector<std::string> magic_words;         // the magic-word block's lines, trimmed
    std::map<unsigned, std::string> commands;     // slot -> its first phrase line, trimmed
};

class config_text {
public:
    explicit config_text(const std::string& text);

    std::string text() const;
    config_model model() const;

    // The value line of a setting: replaced when there is one, inserted
    // after the key line when the key has none, the section added when the
    // key is missing.
    void set_setting(const std::string& key, const std::string& value);
    // The magic-word block's lines (one or two words; none empties the
    // block, and adds no section when there is none).
    void set_magic_words(const std::vector<std::string>& words);
    // The command's first phrase line; an empty phrase removes the
    // section's key and phrase lines (comments stay).
    void set_command(unsigned slot, const std::string& phrase);
    // Replaces length bytes at the 1-based line and byte column (a
    // suggested correction taken). False when the place is not in the text.
    bool replace(std::size_t line, std::size_t column, std::size_t length, const std::string& replacement);

    // The section a 1-based line belongs to: "setting:__NOISE:", "magic",
    // "command:5", or "" for lines before any known key.
    std::string section_of_line(std::size_t line) const;

private:
    struct physical_line {
        std::string content;  // without the line end
        std::string end;      // "\n", "\r\n" or "" for a last line without one
    };
    struct section {
        std::string key;
        std::size_t key_line = 0;           // index into lines_
        std::vector<std::size_t> values;    // indices of its value lines
    };

    std::vector<section> sections() const;
    const section* find(const std::vector<section>& all, const std::string& key) const;
    void insert_lines(std::size_t at, const std::vector<std::string>& contents);
    // The line after the section's last line.
    static std::size_t end_of(const section& s);
    void set_first_value(const section& s, const std::string& value);
    std::size_t insertion_point_before_commands() const;
    std::string line_end() const;

    std::vector<physical_line> lines_;
};

// The key of a setting, the magic word or a command line when the line is
// one ("__COMMAND5:" for " __command5: "); "" otherwise.
std::string known_key(const std::string& line);

}  // namespace studio
