// The configuration text edited in place.
#include "studio/config_text.h"

#include <algorithm>

#include "config/config_file.h"
#include "config/line_list.h"

namespace studio {

namespace {

bool is_blank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

// "#" after nothing but blanks, as the line reader takes it.
bool is_comment(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    return first != std::string::npos && text[first] == '#';
}

bool is_content(const std::string& text) { return !is_blank(text) && !is_comment(text); }

std::string trimmed(const std::string& text) { return config::trim_blanks(text); }

// The leading blanks of a line, kept when its value is replaced.
std::string indentation(const std::string& text) { return text.substr(0, text.find_first_not_of(" \t")); }

// Expects a key in the form known_key() returns. stoul reads the text after the stem and stops at
// the colon, so "5:" gives 5. The result 0 means that the key is no command and cannot clash with
// a slot, because known_key() accepts numbers from 1 up.
unsigned command_number(const std::string& key) {
    const std::string stem = config::command_key_stem;
    if (key.rfind(stem, 0) != 0) return 0;
    return static_cast<unsigned>(std::stoul(key.substr(stem.size())));
}

bool is_setting_key(const std::string& key) {
    const auto& keys = config::option_table.option_keys;
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

std::string known_key(const std::string& line) {
    const std::string key = config::upper_case(trimmed(line));
    // The colon must be the last character after trimming, so a key with its value on the same
    // line is not recognised. sections() still takes such a line as the end of the open section.
    if (key.size() < 3 || key.back() != ':') return "";
    if (is_setting_key(key) || key == config::magic_word_key) return key;
    const std::string stem = config::command_key_stem;
    if (key.rfind(stem, 0) == 0) {
        const std::string digits = key.substr(stem.size(), key.size() - stem.size() - 1);
        // A slot has one or two digits and no leading zero: "05" and "123" are refused. The length
        // limit also keeps the stoul below from overflowing.
        if (digits.empty() || digits.size() > 2 || digits[0] == '0' ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return "";
        const unsigned n = static_cast<unsigned>(std::stoul(digits));
        if (n >= 1 && n <= config::command_count) return key;
    }
    return "";
}

config_text::config_text(const std::string& text) {
    // Each line keeps its own ending, so text() can join the lines back into the same bytes:
    // "a\r\nb" becomes "a" with "\r\n" and "b" with "". A final newline adds no empty line after
    // it, and an empty text gives no lines.
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t newline = text.find('\n', start);
        physical_line line;
        if (newline == std::string::npos) {
            line.content = text.substr(start);
            start = text.size();
        } else {
            line.content = text.substr(start, newline - start);
            line.end = "\n";
            start = newline + 1;
        }
        // A '\r' belongs to the line end when a '\n' follows it; on a last line without a newline
        // it stays in the content.
        if (!line.end.empty() && !line.content.empty() && line.content.back() == '\r') {
            line.content.pop_back();
            line.end = "\r\n";
        }
        lines_.push_back(std::move(line));
    }
}

std::string config_text::text() const {
    std::string out;
    for (const auto& line : lines_) out += line.content + line.end;
    return out;
}

// The first line decides for all inserted lines, also when the file mixes both kinds of ending.
std::string config_text::line_end() const {
    return !lines_.empty() && lines_.front().end == "\r\n" ? "\r\n" : "\n";
}

// Each key's first section with its value lines: a setting's first content
// line, the magic word's and a command's content lines up to the next line
// with a colon.
std::vector<config_text::section> config_text::sections() const {
    std::vector<section> found;
    // Points into found, whose elements push_back may move. It is therefore null during each push
    // and set again right after it.
    section* open = nullptr;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::string& content = lines_[i].content;
        if (!is_content(content)) continue;
        if (content.find(':') != std::string::npos) {
            open = nullptr;
            const std::string key = known_key(content);
            // A repeated key opens nothing, so its value lines are skipped with it and edits keep
            // going to the first section. An unknown line with a colon likewise just ends the
            // section before it.
            if (key.empty() || find(found, key)) continue;
            found.push_back({key, i, {}});
            open = &found.back();
            continue;
        }
        if (!open) continue;
        open->values.push_back(i);
        if (is_setting_key(open->key)) open = nullptr;
    }
    return found;
}

// The result points into all, so it is valid as long as the caller keeps that vector unchanged.
const config_text::section* config_text::find(const std::vector<section>& all, const std::string& key) const {
    for (const auto& s : all)
        if (s.key == key) return &s;
    return nullptr;
}

config_model config_text::model() const {
    config_model model;
    for (const section& s : sections()) {
        if (is_setting_key(s.key)) {
            // Setting values are upper-cased, while magic words and phrases keep their case. A
            // setting without a value line is left out of the model.
            if (!s.values.empty()) model.settings[s.key] = config::upper_case(trimmed(lines_[s.values[0]].content));
        } else if (s.key == config::magic_word_key) {
            for (std::size_t v : s.values) model.magic_words.push_back(trimmed(lines_[v].content));
        } else if (!s.values.empty()) {
            model.commands[command_number(s.key)] = trimmed(lines_[s.values[0]].content);
        }
    }
    return model;
}

std::string config_text::section_of_line(std::size_t line) const {
    std::string owner;
    for (std::size_t i = 0; i < lines_.size() && i < line; ++i) {
        const std::string key = known_key(lines_[i].content);
        if (key.empty()) continue;
        if (is_setting_key(key))
            owner = "setting:" + key;
        else if (key == config::magic_word_key)
            owner = "magic";
        else
            owner = "command:" + std::to_string(command_number(key));
    }
    return owner;
}

// Moves the lines from at on, so indices taken from an earlier sections() call no longer fit
// behind that point.
void config_text::insert_lines(std::size_t at, const std::vector<std::string>& contents) {
    // Without this the first inserted line would run on from the old last line in text().
    if (at > 0 && at == lines_.size() && lines_.back().end.empty()) lines_.back().end = line_end();
    std::vector<physical_line> added;
    for (const auto& c : contents) added.push_back({c, line_end()});
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
}

// Before the first command's key line and the comments right above it; the
// end of the file when there is no command.
std::size_t config_text::insertion_point_before_commands() const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::string key = known_key(lines_[i].content);
        if (key.empty() || command_number(key) == 0) continue;
        while (i > 0 && is_comment(lines_[i - 1].content)) --i;
        return i;
    }
    return lines_.size();
}

// Comments between two value lines stay inside the section; comments after the last one end up
// below whatever is inserted here.
std::size_t config_text::end_of(const section& s) { return (s.values.empty() ? s.key_line : s.values.back()) + 1; }

// The first value line replaced (its indentation kept), or one inserted
// after the key line.
void config_text::set_first_value(const section& s, const std::string& value) {
    if (s.values.empty()) {
        insert_lines(s.key_line + 1, {value});
        return;
    }
    std::string& line = lines_[s.values[0]].content;
    line = indentation(line) + value;
}

void config_text::set_setting(const std::string& key, const std::string& value) {
    const auto all = sections();
    if (const section* s = find(all, key)) {
        set_first_value(*s, value);
        return;
    }
    // After the last setting present, else before the magic word (and the
    // comments above it), else before the commands.
    std::size_t at = lines_.size();
    bool placed = false;
    // Sections come in file order, so the last match leaves at behind the setting furthest down.
    for (const section& other : all) {
        if (!is_setting_key(other.key)) continue;
        at = end_of(other);
        placed = true;
    }
    if (!placed) {
        if (const section* magic = find(all, config::magic_word_key)) {
            at = magic->key_line;
            while (at > 0 && is_comment(lines_[at - 1].content)) --at;
        } else {
            at = insertion_point_before_commands();
        }
    }
    insert_lines(at, {key, value});
}

void config_text::set_magic_words(const std::vector<std::string>& words) {
    const auto all = sections();
    const section* s = find(all, config::magic_word_key);
    if (!s) {
        if (words.empty()) return;
        std::vector<std::string> added = {config::magic_word_key};
        added.insert(added.end(), words.begin(), words.end());
        insert_lines(insertion_point_before_commands(), added);
        return;
    }
    // Old lines are reused as far as both lists reach. With two old lines and one new word, kept
    // is 1 and the second line is erased; with one old line and two words, the second word is
    // inserted after the first.
    const std::size_t kept = std::min(words.size(), s->values.size());
    for (std::size_t i = 0; i < kept; ++i) {
        auto& line = lines_[s->values[i]].content;
        line = indentation(line) + words[i];
    }
    if (words.size() > kept) {
        insert_lines(end_of(*s), std::vector<std::string>(words.begin() + static_cast<std::ptrdiff_t>(kept), words.end()));
    }
    // Erasing from the back keeps the remaining, smaller indices right.
    for (std::size_t i = s->values.size(); i > kept; --i)
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(s->values[i - 1]));
}

void config_text::set_command(unsigned slot, const std::string& phrase) {
    const std::string key = config::command_key_stem + std::to_string(slot) + ":";
    const auto all = sections();
    const section* s = find(all, key);
    if (phrase.empty()) {
        if (!s) return;
        std::vector<std::size_t> doomed = s->values;
        doomed.push_back(s->key_line);
        // The reverse iterators sort in descending order, so each erase leaves the indices still
        // to come untouched: a key at 3 with phrases at 4 and 5 is removed as 5, 4, 3.
        std::sort(doomed.rbegin(), doomed.rend());
        for (std::size_t i : doomed) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
    if (s) {
        set_first_value(*s, phrase);
        return;
    }
    // After the section of the nearest smaller slot, else before the nearest
    // larger one, else at the end.
    const section* before = nullptr;
    // With slots 2 and 7 present, a new slot 5 goes after the last phrase line of 2; with 7 and 9
    // alone it goes above the key of 7 and the comments over it.
    const section* after = nullptr;
    for (const section& other : all) {
        const unsigned n = command_number(other.key);
        if (n == 0) continue;
        if (n < slot && (!before || n > command_number(before->key))) before = &other;
        if (n > slot && (!after || n < command_number(after->key))) after = &other;
    }
    std::size_t at = lines_.size();
    if (before) {
        at = end_of(*before);
    } else if (after) {
        at = after->key_line;
        while (at > 0 && is_comment(lines_[at - 1].content)) --at;
    }
    insert_lines(at, {key, phrase});
}

bool config_text::replace(std::size_t line, std::size_t column, std::size_t length, const std::string& replacement) {
    if (line == 0 || line > lines_.size() || column == 0) return false;
    std::string& content = lines_[line - 1].content;
    // The column is tested first, so the subtraction after it cannot wrap. In a line of 10 bytes,
    // column 8 allows a length up to 3. The line end is not part of content and so cannot be
    // replaced.
    if (column - 1 > content.size() || length > content.size() - (column - 1)) return false;
    content.replace(column - 1, length, replacement);
    return true;
}

}  // namespace studio
