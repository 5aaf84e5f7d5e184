// The checks of a configuration, in the order of a compiler run: the line
// reader, the keys and settings, the magic word, each command on its own,
// duplicates and magic-word conflicts over all commands, the lines nothing
// reads, and at last a trial compile of a configuration without errors.
#include "check/check.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "check/source_lines.h"
#include "check/spelling.h"
#include "config/config_file.h"
#include "config/line_list.h"
#include "device/device_image.h"
#include "diagnostics/diagnostics.h"
#include "formats/scramble.h"
#include "formats/text_limits.h"
#include "grammar/command_expansion.h"
#include "grammar/grammar_writer.h"
#include "grammar/vocabulary.h"
#include "netcomp/context.h"
#include "netcomp/grammar_parser.h"
#include "netcomp/netcomp.h"
#include "netcomp/phone_network.h"
#include "platform/platform.h"

namespace check {

namespace {

using config::text_list;
using diagnostics::failure;
namespace code = diagnostics::code;

// Linear scan, fine for key tables and magic words; vocabulary lookups go through in_vocabulary()
// and its index instead.
bool contains(const text_list& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// A phrase's words as command expansion splits them: at single blanks, runs
// of blanks being one separator.
struct placed_word {
    std::string text;
    std::size_t offset;
};

// Each word keeps its byte offset in the phrase, so a finding can point at the word itself. " A
// B" gives "A" at 1 and "B" at 4.
std::vector<placed_word> split_phrase(const std::string& phrase) {
    std::vector<placed_word> words;
    std::size_t i = 0;
    while (i < phrase.size()) {
        while (i < phrase.size() && phrase[i] == ' ') ++i;
        const std::size_t begin = i;
        while (i < phrase.size() && phrase[i] != ' ') ++i;
        // With trailing blanks the skip loop reaches the end of the phrase and i equals begin;
        // without this test an empty word would be pushed.
        if (i > begin) words.push_back({phrase.substr(begin, i - begin), begin});
    }
    return words;
}

// The separator goes in only once text is non-empty, so an empty list gives an empty string and no
// separator leads or trails.
std::string join(const text_list& words, const char* separator = " ") {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : separator) + word;
    return text;
}

// A long line shown in a message is cut after this many bytes.
constexpr std::size_t shown_text_bytes = 48;
// A text of exactly 48 bytes is shown whole; one of 49 becomes its first 48 bytes plus "...".
std::string shown(const std::string& text) {
    return text.size() <= shown_text_bytes ? text : text.substr(0, shown_text_bytes) + "...";
}

// "`A`, `B` and `C`"; a long list is cut after the first few words.
std::string some_of(const text_list& words) {
    // Seven words give the first five, quoted and separated by commas, followed by " and 2 more";
    // five words are listed in full.
    constexpr std::size_t shown_words = 5;
    if (words.size() <= shown_words) return quoted_alternatives(words, " and ");
    return quoted_alternatives(text_list(words.begin(), words.begin() + shown_words), ", ") + " and " +
           std::to_string(words.size() - shown_words) + " more";
}

// The device's network files hold 16-bit words and 16-bit offsets.
constexpr std::uintmax_t device_file_words = 65536;

// What the netcomp lexer makes of one phrase word.
struct lexed_word {
    text_list names;          // names the network compiler looks up
    bool other_tokens = false;  // grammar syntax ("|", "(", ...) inside the word
    bool too_long = false;      // a name longer than the device's 31-byte slots
};

// One check of one configuration. The check_ methods do not return their results but share state:
// findings go to result_, lines accounted for are marked in used_, and the magic words, exit
// words, variants and phrases gathered by the earlier checks feed the later ones. run() fixes the
// order and moves the report out, so an object serves for a single run.
class checker {
public:
    // The directory gets a trailing slash when it has none ("lang" becomes "lang/"), because file
    // names are appended to it directly. The parameter `name` is moved from here, so the later
    // initialisers must read name_.
    checker(const std::string& language_dir, std::string name, const std::string& bytes, const check_options& options)
        : language_dir_(language_dir.empty() || language_dir.back() != '/' ? language_dir + "/" : language_dir),
          name_(std::move(name)),
          options_(options),
          source_(read_source(bytes, name_)),
          configuration_(config::parse_configuration(source_.texts())),
          vocabulary_(grammar::read_vocabulary(language_dir_)),
          vocabulary_index_(vocabulary_.words),
          extensions_(language_dir_),
          used_(source_.lines.size(), false) {}

    // The order matters. check_magic_word() and check_commands() collect the words and phrases
    // that the duplicate, conflict and pronunciation checks compare. check_unread_lines() can
    // judge a line only after the other checks have marked theirs in used_. The trial compile
    // comes last because it does less work when errors_ is not zero.
    report run() {
        check_source();
        check_keys();
        check_settings();
        check_magic_word();
        check_commands();
        check_duplicates();
        check_conflicts();
        check_heard_words();
        check_unread_lines();
        if (options_.trial_compile) trial_compile();
        // Findings arrive grouped by check; sorting puts them in file order. The sort is stable so
        // that several findings at one position stay in the order the checks made them.
        std::stable_sort(result_.findings.begin(), result_.findings.end(), [](const finding& a, const finding& b) {
            return std::tie(a.line, a.column) < std::tie(b.line, b.column);
        });
        // Leaves result_ moved from, so run() must not be called a second time on the same object.
        return std::move(result_);
    }

private:
    // The parsed lines come from source_.texts(), so an index into this list also addresses
    // source_.lines and used_. The methods below pass such indexes around freely.
    const text_list& lines() const { return configuration_.lines; }

    // Keeps a finding, or only counts it once the limit is reached (then the
    // returned scratch finding is what the caller completes, unseen).
    finding& record(finding found) {
        // The level is read before `found` is moved away. The returned reference points into a
        // vector that may grow, or to the one scratch finding, so a caller has to finish with it
        // before it records the next finding.
        const bool error = found.level == severity::error;
        // Counted before the limit is looked at: check_phrase() and trial_compile() decide by
        // errors_ and must also see errors that are not kept.
        if (error) ++errors_;
        // A limit of 0 means no limit. With a limit of 2, a third finding that is an error raises
        // omitted_errors to 1 and leaves the list at two entries.
        if (options_.max_findings != 0 && result_.findings.size() >= options_.max_findings) {
            ++(error ? result_.omitted_errors : result_.omitted_warnings);
            omitted_ = std::move(found);
            return omitted_;
        }
        result_.findings.push_back(std::move(found));
        return result_.findings.back();
    }

    // `offset` is a byte offset in the configuration line; the source line turns it into the line
    // and column of the file. An index past the last line leaves the position at its default,
    // which is how add_file() makes a finding without a place.
    finding& add(severity level, std::size_t line_index, std::size_t offset, std::string id, std::string text,
                 unsigned command = 0, int compiler_code = 0) {
        finding found;
        if (line_index < source_.lines.size()) {
            const position where = source_.lines[line_index].at(offset);
            found.line = where.line;
            found.column = where.column;
        }
        found.level = level;
        found.id = std::move(id);
        found.text = std::move(text);
        found.command = command;
        found.code = compiler_code;
        return record(std::move(found));
    }
    // A finding about the file as a whole.
    finding& add_file(severity level, std::string id, std::string text, int compiler_code = 0) {
        // source_.lines.size() is one past the last valid index, so add() sets no position.
        return add(level, source_.lines.size(), 0, std::move(id), std::move(text), 0, compiler_code);
    }
    // Completes a finding already recorded. Without suggestions it is left as it is, so callers
    // can hand over the result of a search without testing it.
    void suggest(finding& found, std::vector<std::string> suggestions) {
        if (suggestions.empty()) return;
        // The text is built before the list is moved into the finding on the next line; the other
        // way round it would quote an empty list.
        found.text += "; did you mean " + quoted_alternatives(suggestions) + "?";
        found.suggestions = std::move(suggestions);
    }

    // Finds the text anywhere in a line, not only at its start, from index `from` on. When nothing
    // matches, the result is lines().size(), which callers use both as "not found" and as the end
    // of a range.
    std::size_t find_line(const std::string& text, std::size_t from = 0) const {
        for (std::size_t i = from; i < lines().size(); ++i)
            if (lines()[i].find(text) != std::string::npos) return i;
        return lines().size();
    }
    // The line number in the file, for messages. The index must be valid: the "not found" value of
    // find_line() may not be passed here.
    std::size_t line_number(std::size_t index) const { return source_.lines[index].at(0).line; }

    // The index holds no words of its own; it has to be asked together with the word list it was
    // built from.
    bool in_vocabulary(const std::string& word) const { return vocabulary_index_.contains(vocabulary_.words, word); }

    // Every key a configuration may hold, for suggestions.
    text_list known_keys() const {
        text_list keys = config::option_table.option_keys;
        keys.insert(keys.end(), config::option_table.keywords.begin(), config::option_table.keywords.end());
        return keys;
    }
    // Tests the same two lists that known_keys() joins, without building the joined copy for each
    // line.
    bool is_known_key(const std::string& key) const {
        return contains(config::option_table.option_keys, key) || contains(config::option_table.keywords, key);
    }

    // Warns when the key's line holds text after the key; returns that text.
    std::string check_text_after_key(std::size_t index, const std::string& key, const std::string& consequence,
                                     unsigned command = 0) {
        // For key `__MAGIC WORD:` and line "__MAGIC WORD: KELVIN" the rest is "KELVIN", found at
        // offset 14, and the warning points there. An empty result means that nothing was warned
        // about; check_commands() uses this to avoid a second warning on the same header.
        const std::string& line = lines()[index];
        const std::size_t at = line.find(key);
        if (at == std::string::npos) return "";
        const std::string rest = config::trim_blanks(line.substr(at + key.size()));
        if (rest.empty()) return "";
        // The search starts behind the key, so a text that also occurs inside the key is not found
        // too early.
        add(severity::warning, index, line.find(rest, at + key.size()), "text-after-key",
            "`" + shown(rest) + "` after `" + key + "` is ignored: " + consequence, command);
        return rest;
    }

    // ------------------------------------------------------------------
    void check_source() {
        // Problems of the line reader already carry a file position, so the finding is filled in
        // by hand and given to record(); add() would want a line index and an offset.
        for (const source_problem& problem : source_.problems) {
            finding found;
            found.line = problem.where.line;
            found.column = problem.where.column;
            found.level = severity::error;
            found.code = problem.code;
            if (problem.code == code::line_break) {
                found.id = "line-break";
                // Both line-break problems share one code; only the wording of the reader's
                // message tells them apart. A change to the words "exact two" there would silently
                // select the other text here.
                found.text = problem.message.find("exact two") != std::string::npos
                                 ? "a continued line must end in exactly two backslashes with nothing after them"
                                 : "a single backslash at the end of the line: a continued line ends in two "
                                   "backslashes";
            } else {
                found.id = "too-large";
                found.text = problem.message;
            }
            record(std::move(found));
        }
    }

    // Keys the compiler refuses, keys it does not see, and "#" in a line.
    void check_keys() {
        // Built once for the whole loop, since the list serves as suggestion candidates for each
        // line examined.
        const text_list keys = known_keys();
        for (std::size_t i = 0; i < lines().size(); ++i) {
            const std::string& line = lines()[i];
            // Only a warning, and the line is examined further: the "#" and what follows stay part
            // of it. check_outside_word() relies on this warning and keeps silent about words
            // holding a "#".
            if (const std::size_t hash = line.find('#'); hash != std::string::npos)
                add(severity::warning, i, hash, "hash-not-comment",
                    "`#` after text is not a comment: `" + shown(line.substr(hash)) + "` is read as part of the line");
            // The key returned may differ from what the line holds literally, for example in its
            // colon; the branches below therefore search the line again. An empty key means the
            // line is no key line.
            const std::string key = config::key_of_line(line);
            if (!key.empty()) {
                if (!is_known_key(key)) {
                    // Marked as used although it is refused, so that check_unread_lines() does not
                    // report the line a second time.
                    used_[i] = true;
                    // The last character of the key is dropped for the search, so the key is also
                    // located in a line that lacks the colon.
                    finding& found = add(severity::error, i, line.find(key.substr(0, key.size() - 1)), "unknown-key",
                                         "unknown key `" + key + "`", 0, code::unknown_option);
                    // A key that begins like a command header failed because of its number, so the
                    // hint states the permitted numbers.
                    if (key.compare(0, 9, config::command_key_stem) == 0)
                        found.text += " (commands are numbered 1 to 40, without leading zeros)";
                    suggest(found, closest_words(key, keys));
                } else if (line.find(key) == std::string::npos) {
                    // The key is a known one, but the line does not contain it literally, and
                    // find_line() would not find it there either. Noting the line in not_keys_
                    // lets check_unread_lines() explain the value line left over below it.
                    used_[i] = true;
                    not_keys_.insert(i);
                    add(severity::warning, i, 0, "key-without-colon",
                        "`" + shown(line) + "` has no colon right after the key: the compiler does not find it "
                        "here; write `" + key + "`");
                } else if (key == "__FUZZY:") {
                    used_[i] = true;
                    add(severity::warning, i, 0, "fuzzy-ignored",
                        "`__FUZZY:` has no effect: the fuzzy level is the compiler's option -z");
                    // The value below is ignored together with the key, so it needs no warning of
                    // its own. A following key line is left unmarked, because it starts an entry
                    // that is judged separately.
                    if (i + 1 < lines().size() && config::key_of_line(lines()[i + 1]).empty()) used_[i + 1] = true;
                }
                // A line with a recognised key shape is finished here; only lines without one are
                // compared with the key names for near misses.
                continue;
            }
            check_almost_key(i, keys);
        }
    }

    // "NOISE:", "_NOISE:", "MAGIC WORD:": not key lines (a key begins with
    // two underscores), so the compiler reads them as plain text.
    void check_almost_key(std::size_t index, const text_list& keys) {
        // Compares the text before the colon with the known keys after taking underscores, blanks
        // and colons out of both. "MAGIC WORD:" and the key `__MAGIC WORD:` both become
        // "MAGICWORD", distance 0, and the line is reported. The first key close enough ends the
        // search.
        const std::string& line = lines()[index];
        const std::size_t colon = line.find(':');
        // A line without a colon is considered only if it begins with an underscore; otherwise
        // ordinary phrases would be measured against the key names.
        if (colon == std::string::npos && line[0] != '_') return;
        std::string head = colon == std::string::npos ? line : line.substr(0, colon);
        auto plain = [](std::string text) {
            text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '_' || c == ' ' || c == ':'; }),
                       text.end());
            return text;
        };
        const std::string bare = plain(head);
        // One or two letters lie within an edit or two of too many short names to mean anything.
        if (bare.size() < 3) return;
        for (const std::string& key : keys) {
            const std::string known = plain(key);
            // Longer names allow two edits, names of up to six characters one; with two edits on a
            // short name, unrelated words would count as misspelt keys.
            const std::size_t reach = known.size() > 6 ? 2 : 1;
            // Each insertion or deletion changes the length by one, so a length difference above
            // `reach` already rules the key out without computing the distance. "NOIS" against
            // "NOISE" differs by 1 with a reach of 1 and goes on to the comparison.
            if (bare.size() > known.size() + reach || known.size() > bare.size() + reach) continue;
            if (edit_distance(bare, known) <= reach) {
                // The line has its finding and must not be reported as unread as well; its index
                // in not_keys_ gives the value line below it the more precise message.
                used_[index] = true;
                not_keys_.insert(index);
                finding& found = add(severity::warning, index, 0, "almost-key",
                                     "`" + shown(line) + "` is not a key (a key begins with two underscores and ends "
                                     "with a colon): the compiler reads it as plain text");
                suggest(found, {key});
                return;
            }
        }
    }

    // ------------------------------------------------------------------
    void check_settings() {
        // For each option the first entry counts and the line right after it is its value,
        // whatever that line holds. Later entries are only warned about, together with their value
        // lines.
        for (const std::string& key : config::option_table.option_keys) {
            const std::size_t first = find_line(key);
            if (first == lines().size()) continue;
            used_[first] = true;
            // Each search starts one line after the last hit, so the loop ends when find_line()
            // returns lines().size().
            for (std::size_t again = find_line(key, first + 1); again < lines().size();
                 again = find_line(key, again + 1)) {
                used_[again] = true;
                std::string text = "second `" + key + "` entry is ignored: the one at line " +
                                   std::to_string(line_number(first)) + " counts";
                // The line below a repeated key is taken as its value only if it is not a key line
                // itself; it is then marked so that it gets no separate warning.
                if (again + 1 < lines().size() && config::key_of_line(lines()[again + 1]).empty()) {
                    used_[again + 1] = true;
                    text += " (its value `" + shown(lines()[again + 1]) + "` is ignored too)";
                }
                add(severity::warning, again, lines()[again].find(key), "repeated-key", text);
            }
            check_text_after_key(first, key, "the value must stand alone on the next line");
            // at() throws for a key without an entry, so the option table must hold permitted and
            // default values for each of its option keys.
            const text_list& allowed = config::option_table.permitted_values.at(key);
            // The key stands on the last line, so there is no value line to read; this has to be
            // settled before first + 1 is used as an index.
            if (first + 1 == lines().size()) {
                add(severity::warning, first, 0, "missing-value",
                    "`" + key + "` has no value line: the default `" + config::option_table.default_values.at(key) +
                        "` is used");
                continue;
            }
            const std::string& value = lines()[first + 1];
            // Marked before the value is judged: a wrong value is reported as such, not as an
            // unread line.
            used_[first + 1] = true;
            if (contains(allowed, value)) continue;
            const std::string allowed_text = "allowed: " + join(allowed, ", ");
            // A key line in the value's place means the value was left out. The error goes to the
            // key that lacks it, not to the innocent line below, and no suggestion is made.
            if (!config::key_of_line(value).empty()) {
                add(severity::error, first, 0, "missing-value",
                    "`" + key + "` has no value: the next line `" + shown(value) + "` is taken as its value; " +
                        allowed_text,
                    0, code::unknown_option);
                continue;
            }
            finding& found = add(severity::error, first + 1, 0, "invalid-value",
                                 "`" + shown(value) + "` is not a value of `" + key + "`; " + allowed_text, 0,
                                 code::unknown_option);
            // Only the permitted values of this key are candidates, not the vocabulary or the key
            // names.
            suggest(found, closest_words(value, allowed));
        }
    }

    // ------------------------------------------------------------------
    void check_magic_word() {
        // The section runs from its header to the first line holding the command key stem, and
        // must contain one or two known magic words. A missing section, a missing word, too many
        // lines or an unknown word end the check before take_entry_words(), so the later checks
        // then find no wake-up words to compare with.
        const std::string key = config::magic_word_key;
        const std::size_t header = find_line(key);
        if (header == lines().size()) {
            add_file(severity::error, "no-magic-word", "no `__MAGIC WORD:` section: the device needs a magic word",
                     code::magic_word);
            return;
        }
        used_[header] = true;
        for (std::size_t again = find_line(key, header + 1); again < lines().size(); again = find_line(key, again + 1)) {
            used_[again] = true;
            add(severity::warning, again, lines()[again].find(key), "repeated-key",
                "second `" + key + "` is ignored: the section at line " + std::to_string(line_number(header)) +
                    " counts");
        }
        check_text_after_key(header, key, "the magic word must stand alone on the next line");
        // Without this test, the subtraction below would give 0 lines and the message would
        // wrongly speak of a command header on the next line.
        if (header + 1 == lines().size()) {
            add(severity::error, header, 0, "no-magic-word",
                "`__MAGIC WORD:` is the last line: the magic word is missing", 0, code::magic_word);
            return;
        }
        // Without any command header behind it, the section reaches to the end of the file, as
        // find_line() then returns lines().size().
        const std::size_t end = find_line(config::command_key_stem, header + 1);
        // Marked before the lines are counted, so lines of a section with too many entries are
        // covered by the one error below.
        for (std::size_t i = header + 1; i < end; ++i) used_[i] = true;
        // With the header at index 4 and the first command header at 6, the count is 6 - 4 - 1 = 1
        // magic word.
        const std::size_t count = end - header - 1;
        if (count == 0) {
            add(severity::error, header, 0, "no-magic-word",
                "no magic word after `__MAGIC WORD:`: the next line is a command header", 0, code::magic_word);
            return;
        }
        if (count > 2) {
            bool keys_inside = false;
            for (std::size_t i = header + 1; i < end; ++i) keys_inside |= !config::key_of_line(lines()[i]).empty();
            // header + 1 and header + 2 are the two permitted words, so the error points at the
            // first surplus line. It exists because count is at least 3 here.
            add(severity::error, header + 3, 0, "too-many-magic-words",
                std::to_string(count) + " lines between `__MAGIC WORD:` and the first command header: at most two "
                "magic words" + (keys_inside ? " (settings must not stand between them)" : ""),
                0, code::magic_word);
            return;
        }
        // The loop goes on after an unknown word so that both words are reported in one run.
        bool all_known = true;
        for (std::size_t i = header + 1; i < end; ++i) {
            const std::string& word = lines()[i];
            if (vocabulary_.magic_word_table.count(word)) continue;
            all_known = false;
            // Suggestions come from the magic word table alone; a close vocabulary word would be
            // refused again.
            text_list table_words;
            for (const auto& entry : vocabulary_.magic_word_table) table_words.push_back(entry.first);
            finding& found = add(severity::error, i, 0, "unknown-magic-word",
                                 "`" + shown(word) + "` is not a magic word of this language directory", 0,
                                 code::invalid_magic_word);
            suggest(found, closest_words(word, table_words));
        }
        // take_entry_words() looks the words up with at(), which throws for a word outside the
        // table; so it runs only when both lookups succeeded.
        if (all_known) take_entry_words(header, end);
    }

    // The words of the wake-up rule as the grammar writer takes them.
    void take_entry_words(std::size_t header, std::size_t end) {
        // Collects, for each magic word, the word itself, its sound-alikes up to the fuzzy level
        // and the exit words. entry_words serves to drop repetitions here; magic_words_,
        // variant_of_, exit_words_ and heard_ carry the result to check_conflicts() and
        // check_heard_words().
        const bool stabilizer = options_.statedetection_on;
        text_list entry_words;
        for (std::size_t i = header + 1; i < end; ++i) {
            const std::string& word = lines()[i];
            entry_words.push_back(word);
            magic_words_.push_back(word);
            heard_.push_back({word, i, "the magic word"});
            if (!in_vocabulary(word))
                add(severity::warning, i, 0, "magic-word-not-in-vocabulary",
                    "the magic word `" + word + "` is not in the vocabulary: the device wakes only on its variants",
                    0, code::vocabulary_incomplete);
            const text_list& row = vocabulary_.magic_word_table.at(word);
            // Variants are taken from column 6 downwards, one per fuzzy level: level 0 takes none,
            // level 2 takes columns 6 and 5. The second condition stops at column 0 for levels
            // above 7.
            for (int p = 6; p > 6 - options_.fuzzy_level && p >= 0; --p) {
                // A row may have fewer columns than seven; a missing one is skipped and the loop
                // goes on to the lower columns.
                if (static_cast<std::size_t>(p) >= row.size()) continue;
                const std::string& variant = row[static_cast<std::size_t>(p)];
                // A variant equal to a word already collected, such as the magic word itself, must
                // not enter variant_of_: check_conflicts() would treat it as a word that a command
                // may remove.
                if (contains(entry_words, variant)) continue;
                entry_words.push_back(variant);
                variant_of_.emplace(variant, word);
                heard_.push_back({variant, i, "a sound-alike of the magic word `" + word + "`"});
                if (!in_vocabulary(variant))
                    add(severity::warning, i, 0, "variant-not-in-vocabulary",
                        "the variant `" + variant + "` of the magic word `" + word +
                            "` is not in the vocabulary and is left out",
                        0, code::vocabulary_incomplete);
            }
            for (const char* exit_word : grammar::exit_words) {
                // An exit word that is already a magic word or a variant keeps that role. The same
                // test makes the loop add nothing new for a second magic word.
                if (contains(entry_words, exit_word) || !in_vocabulary(exit_word)) continue;
                entry_words.push_back(exit_word);
                exit_words_.push_back(exit_word);
                heard_.push_back({exit_word, i, "an exit word of the wake-up rule"});
            }
            // Tested at the first magic word only, so that two magic words do not give the same
            // warning twice.
            if (stabilizer && exit_words_.empty() && i == header + 1)
                add(severity::warning, header, 0, "stabiliser-off",
                    "the end-state stabiliser is switched off: no exit word (" + join({grammar::exit_words.begin(),
                    grammar::exit_words.end()}, ", ") + ") is left for it in the vocabulary",
                    0, code::vocabulary_limited);
        }
        // Warnings about single missing words were given above; it becomes an error only when not
        // one collected word is in the vocabulary.
        const bool any_heard = std::any_of(entry_words.begin(), entry_words.end(),
                                           [&](const std::string& word) { return in_vocabulary(word); });
        if (!any_heard)
            add(severity::error, header, 0, "empty-wake-rule",
                "neither the magic word nor a variant nor an exit word is in the vocabulary: the compiler rejects "
                "the empty wake-up rule");
    }

    // ------------------------------------------------------------------
    // The lexicon of the network compiler, loaded on first use.
    netcomp::compiler_context* lexicon() {
        // Returns null when the lexicon cannot be loaded. Callers take null as "pronunciation
        // unknown" and report nothing about words, since the one file-wide error already tells the
        // cause.
        if (!lexicon_tried_) {
            // Set before the attempt, so a failed load is neither repeated nor reported again at
            // the next word.
            lexicon_tried_ = true;
            auto context = std::make_unique<netcomp::compiler_context>();
            context->lexicon = std::make_unique<netcomp::pron_lexicon>();
            // The same default options that trial_compile() passes to compile_network(), so the
            // word checks and the trial compile use the same lexicon mode.
            const netcomp::network_options defaults;
            if (netcomp::lex_load(*context->lexicon, language_dir_, defaults.sub_directory, "",
                                  defaults.lexicon_mode) == 0) {
                context->variant_mode = defaults.variant_mode;
                context->rule_transcription = defaults.rule_transcription;
                // Stored only after a successful load; a half-loaded context never becomes visible
                // to the callers.
                lexicon_ = std::move(context);
            } else {
                add_file(severity::error, "lexicon-missing",
                         "the pronunciation lexicon of the language directory cannot be loaded (LNG-12.bin, "
                         "LNG-13.bin, LNG-14.bin): the compiler stops with \"Files missing\"");
            }
        }
        return lexicon_.get();
    }

    // The names the network compiler's lexer reads in a word.
    lexed_word lex(const std::string& word) {
        // Runs the network compiler's own lexer over a single word, so the checks split it as the
        // compile will. Names are collected in order; anything else that is neither a name nor the
        // end counts as grammar syntax.
        lexed_word result;
        netcomp::compiler_context& context = lexer_;
        // The context is reused from word to word, so text, position and collected tokens are all
        // reset; a leftover position would start reading in the middle of the new word.
        context.grammar.text = word;
        context.grammar.read_position = 0;
        context.grammar.token_texts.clear();
        std::string name;
        for (;;) {
            const netcomp::token_kind kind = netcomp::yylex(context, name);
            if (kind == netcomp::token_kind::end_of_text) break;
            if (kind == netcomp::token_kind::name) result.names.push_back(name);
            else if (kind == netcomp::token_kind::too_long_name) result.too_long = true;
            else result.other_tokens = true;
            // Reading ends at a name that is too long: the word is refused for that alone, and
            // check_outside_word() does not look at the names then.
            if (kind == netcomp::token_kind::too_long_name) break;
        }
        return result;
    }

    // True when the network compiler finds a pronunciation for the name.
    bool pronounceable(const std::string& name) {
        // Results are cached by name, as the same words recur in many phrases. Without a lexicon
        // the answer is false as well, so callers also test lexicon() before they report a missing
        // pronunciation.
        auto known = pronounceable_.find(name);
        if (known != pronounceable_.end()) return known->second;
        netcomp::compiler_context* context = lexicon();
        std::vector<std::uint8_t> phones;
        const bool found = context && netcomp::fetch_base_pronunciation(*context, name.c_str(), phones) == 0;
        pronounceable_.emplace(name, found);
        return found;
    }

    // The closest vocabulary words and extensions, once per word, for the
    // first few hundred different words (a file of thousands of unknown
    // words gets its findings without suggestions rather than slowly).
    text_list word_suggestions(const std::string& word) {
        // The number of cached entries doubles as the counter for the limit: after 500 different
        // words a new word gets an empty list, while a word already seen still gets its
        // suggestions.
        constexpr std::size_t max_suggested_words = 500;
        auto known = suggestions_.find(word);
        if (known != suggestions_.end()) return known->second;
        if (suggestions_.size() >= max_suggested_words) return {};
        // The folded candidates are made on the first unknown word and kept, so a configuration
        // without unknown words does not pay for them. check_phrase() has asked extensions_ about
        // the word before it comes here.
        if (folded_candidates_.empty()) {
            text_list candidates = vocabulary_.words;
            candidates.insert(candidates.end(), extensions_.loaded_list().begin(), extensions_.loaded_list().end());
            folded_candidates_ = fold_candidates(candidates);
        }
        return suggestions_.emplace(word, closest_words(word, folded_candidates_)).first->second;
    }

    // A word of a phrase that is neither a vocabulary word nor an extension.
    void check_outside_word(std::size_t index, const placed_word& word, unsigned command) {
        // The findings are ordered from the gravest down, and a word gets at most one: too long, a
        // name without pronunciation, grammar syntax, nothing readable, or pronounced but not in
        // the vocabulary. The first two are errors, the others warnings.
        const lexed_word lexed = lex(word.text);
        if (lexed.too_long) {
            add(severity::error, index, word.offset, "word-too-long",
                "`" + shown(word.text) + "` (command " + std::to_string(command) +
                    ") is longer than the device's 31-byte word slots",
                command);
            return;
        }
        // Without a lexicon each name would look unknown. The load error has been recorded by this
        // very call or an earlier one, so nothing more is said.
        if (lexicon() == nullptr) return;
        text_list unknown;
        for (const std::string& name : lexed.names)
            if (!pronounceable(name)) unknown.push_back(name);
        if (!unknown.empty()) {
            std::string text = "`" + shown(word.text) + "` (command " + std::to_string(command) +
                               ") is not in the vocabulary";
            // Shows how the word was read when that differs from how it is written. As the lexer
            // skips digits, "LAMP2" is read as `LAMP`, and the message says so.
            if (lexed.names.size() != 1 || lexed.names[0] != word.text)
                text += " (the network compiler reads it as " + quoted_alternatives(lexed.names, " ") + ")";
            finding& found = add(severity::error, index, word.offset, "unknown-word", text, command);
            // The suggestions are sought for the word as written, not for the pieces the lexer
            // made of it.
            suggest(found, word_suggestions(word.text));
            return;
        }
        // Reached only when the names in the word all have a pronunciation, so the syntax is the
        // remaining thing to tell.
        if (lexed.other_tokens) {
            add(severity::warning, index, word.offset, "grammar-syntax-in-phrase",
                "`" + shown(word.text) + "` (command " + std::to_string(command) +
                    ") holds grammar syntax (`|`, `(`, `)`, `[`, `]`, `.`), which changes the command's grammar",
                command);
        } else if (lexed.names.empty()) {
            if (word.text.find('#') != std::string::npos) return;  // the "#" warning says it
            add(severity::warning, index, word.offset, "not-a-word",
                "`" + shown(word.text) + "` (command " + std::to_string(command) +
                    ") holds no letters: the network compiler leaves it out",
                command);
        } else {
            // Not an error, because the network can be built with the word; the warning says that
            // the command table will lack it.
            add(severity::warning, index, word.offset, "word-not-in-vocabulary",
                "`" + shown(word.text) + "` (command " + std::to_string(command) +
                    ") is not in the vocabulary: the lexicon pronounces it, but the command table leaves it out",
                command);
        }
    }

    // An extension a phrase uses: its file read and its tokens numbered as
    // command expansion does, once per extension.
    void check_extension(std::size_t index, const placed_word& word, unsigned command) {
        // The outcome of the expansion is cached by extension name: an empty optional means it
        // went through, otherwise it holds the failure. A broken extension is thus expanded once,
        // but reported at each place where it is used.
        auto known = extension_errors_.find(word.text);
        if (known == extension_errors_.end()) {
            std::optional<failure> problem;
            const grammar::indexed_words vocabulary(vocabulary_.words, vocabulary_index_);
            // A fresh pass for each extension, so words numbered for another one have no influence
            // on the result.
            grammar::expansion_pass pass{vocabulary, extensions_, {}, 0, {}, {}, {}, {}};
            try {
                grammar::expand_extension(pass, word.text);
            } catch (const failure& stop) {
                // The exception is copied, because the cached failure has to outlive the catch
                // block and serve later uses of the extension.
                problem = stop;
            }
            known = extension_errors_.emplace(word.text, problem).first;
        }
        if (!known->second) {
            check_extension_tokens(index, word, command);
            return;
        }
        const failure& stop = *known->second;
        std::string text = "extension `" + word.text + "` (command " + std::to_string(command) + "): ";
        // The failure does not name the words concerned, so the file is read again to list them.
        // Tokens with a grammar operator are not words and are passed over, and a word that occurs
        // twice is listed once.
        if (stop.status() == code::numbers_not_in_vocabulary) {
            text_list missing;
            try {
                const grammar::extension_file contents =
                    grammar::read_extension_file(extensions_.file_path(word.text), formats::scramble::end_marker);
                for (const std::string& token : contents.tokens)
                    if (!grammar::has_grammar_operator(token) && !in_vocabulary(token) && !contains(missing, token))
                        missing.push_back(token);
            } catch (const failure&) {
            }
            text += "its file uses " + some_of(missing) +
                    (missing.size() == 1 ? ", which is" : ", which are") + " not in the vocabulary";
        } else {
            text += describe_failure(stop);
        }
        add(severity::error, index, word.offset, "extension-problem", text, command, stop.status());
    }

    // The tokens of an extension are words of the network: each needs a
    // pronunciation. Reported at the extension's first use.
    void check_extension_tokens(std::size_t index, const placed_word& word, unsigned command) {
        // The insert both tests and marks: for a second use of the same extension it returns false
        // and nothing is reported again. The words are not judged at all when the lexicon could
        // not be loaded.
        if (!tokens_checked_.insert(word.text).second || lexicon() == nullptr) return;
        const text_list* tokens = extensions_.tokens(word.text);
        if (tokens == nullptr) return;
        text_list silent;
        for (const std::string& token : *tokens)
            if (!grammar::has_grammar_operator(token) && !pronounceable(token) && !contains(silent, token))
                silent.push_back(token);
        if (silent.empty()) return;
        add(severity::error, index, word.offset, "unpronounceable",
            "extension `" + word.text + "` (command " + std::to_string(command) + "): the lexicon has no "
            "pronunciation for " + some_of(silent),
            command);
    }

    // The phrase lines of one command, word by word.
    bool check_phrase(std::size_t index, unsigned command) {
        // Returns true when at least one error was found, which tells check_commands() not to
        // report the failure of its own expansion on top.
        const std::string& phrase = lines()[index];
        // The difference of the counter is used rather than the size of the findings list, as an
        // error beyond the limit is counted but not kept.
        const std::size_t errors_before = errors_;
        // Counts vocabulary words and extensions only; words that the command table leaves out
        // take no place in it.
        std::size_t numbered = 0;
        bool too_long_reported = false;
        for (const placed_word& word : split_phrase(phrase)) {
            // The test comes before the word is counted, so it fires at the first word met when
            // the table is already full, and the flag keeps it to one error per phrase.
            if (numbered >= grammar::max_phrase_words && !too_long_reported) {
                too_long_reported = true;
                add(severity::error, index, word.offset, "too-many-words",
                    "command " + std::to_string(command) + " has more than " +
                        std::to_string(grammar::max_phrase_words) + " words: `" + shown(word.text) +
                        "` is one too many (the device's command table holds " +
                        std::to_string(grammar::max_phrase_words) + ")",
                    command, code::word_sequence_too_long);
            }
            // The vocabulary is asked before the extension list, so a phrase made only of
            // vocabulary words never touches the extensions and cannot fail because of a broken
            // list.
            if (in_vocabulary(word.text)) {
                ++numbered;
                if (!pronounceable(word.text) && lexicon() != nullptr)
                    add(severity::error, index, word.offset, "unpronounceable",
                        "`" + word.text + "` (command " + std::to_string(command) +
                            ") is in the vocabulary, but the lexicon has no pronunciation for it",
                        command);
                continue;
            }
            bool extension = false;
            // Once the extension list has failed, it is not asked again, and later words outside
            // the vocabulary pass without a finding: whether they are extensions cannot be
            // decided.
            if (!extension_list_broken_) {
                try {
                    extension = extensions_.is_extension(word.text);
                    extensions_.check_outside(vocabulary_.words, vocabulary_index_);
                } catch (const failure& stop) {
                    // Set for the whole run, so the failure is reported at the first word that
                    // needed the list and not at each following one.
                    extension_list_broken_ = true;
                    add(severity::error, index, word.offset, "extension-list",
                        "`" + shown(word.text) + "` (command " + std::to_string(command) +
                            ") is not in the vocabulary, and the extension list cannot be used: " + describe_failure(stop),
                        command, stop.status());
                    continue;
                }
            }
            if (extension) {
                ++numbered;
                check_extension(index, word, command);
            } else if (!extension_list_broken_) {
                // After a failure of the list in an earlier phrase `extension` is false without
                // having been tested, so the word must not be treated as an unknown one.
                check_outside_word(index, word, command);
            }
        }
        return errors_ > errors_before;
    }

    // For each command present: repeated blocks are warned about, the block is checked for a lost
    // last line and for its number of phrases, each phrase is checked word by word, and the
    // compiler's expansion is tried. Commands with exactly one phrase go into phrases_ for the
    // later comparisons.
    void check_commands() {
        bool any_phrase = false;
        for (unsigned n = 1; n <= config::command_count; ++n) {
            // Command numbers start at 1, the array at 0.
            const config::command_section& section = configuration_.commands[n - 1];
            if (!section.present) continue;
            const std::size_t header = find_line(section.key);
            used_[header] = true;
            for (std::size_t again = find_line(section.key, header + 1); again < lines().size();
                 again = find_line(section.key, again + 1)) {
                used_[again] = true;
                // The repeated block ends at the next line with a colon or at the end of the file;
                // its lines are marked because the one warning at its header covers them.
                std::size_t block_end = find_line(":", again + 1);
                for (std::size_t i = again + 1; i < block_end; ++i) used_[i] = true;
                add(severity::warning, again, lines()[again].find(section.key), "repeated-command",
                    "second `" + section.key + "` block is ignored: command " + std::to_string(n) +
                        " is the block at line " + std::to_string(line_number(header)),
                    n);
            }
            // When the phrase was written on the header line itself, this warning already says
            // that the command has no phrase; `after` then suppresses the "empty-command" warning
            // below.
            const std::string after = check_text_after_key(
                header, section.key,
                "the phrase must stand alone on the next line" +
                    std::string(section.phrases.empty() ? ", so command " + std::to_string(n) + " has no phrase"
                                                        : ""),
                n);
            const std::size_t first = header + 1;
            const std::size_t colon = find_line(":", first);
            // No colon line follows, so the block reaches the end of the file. With the header at
            // index 10 of 13 lines, first is 11, colon is 13, and the line at index 12 is the one
            // reported. A block with a single line after its header is not reported.
            if (colon == lines().size() && colon - first >= 2) {
                used_[colon - 1] = true;
                add(severity::warning, colon - 1, 0, "last-line-ignored",
                    "the last line `" + shown(lines()[colon - 1]) + "` is ignored: a command block that runs to "
                    "the end of the file loses its last line",
                    n);
            }
            if (section.phrases.empty()) {
                if (after.empty())
                    add(severity::warning, header, 0, "empty-command",
                        "command " + std::to_string(n) + " has no phrase: its slot stays empty", n);
                continue;
            }
            any_phrase = true;
            // Only the lines the parser took as phrases are marked here; others left over stay for
            // check_unread_lines().
            for (std::size_t i = first; i < first + section.phrases.size(); ++i) used_[i] = true;
            if (section.phrases.size() > 1)
                add(severity::error, first + 1, 0, "too-many-phrases",
                    "command " + std::to_string(n) + " has more than one phrase line: one phrase per command",
                    n, code::too_many_slots);
            // Starts as true with several phrases, since the expansion would fail for the reason
            // just reported.
            bool reported = section.phrases.size() > 1;
            // `|=` does not short-circuit, so each phrase line is checked even after an earlier
            // one had errors.
            for (std::size_t i = first; i < first + section.phrases.size(); ++i) reported |= check_phrase(i, n);
            // The compiler's own expansion of the command: whatever it
            // rejects that the word checks did not name.
            const grammar::indexed_words vocabulary(vocabulary_.words, vocabulary_index_);
            // The pass starts empty for each command, so a failure belongs to this command and not
            // to what earlier ones have numbered.
            grammar::expansion_pass pass{vocabulary, extensions_, {}, 0, {}, {}, {}, {}};
            // The expanded words are not used afterwards; the call is made for the failure it may
            // throw.
            text_list words;
            try {
                grammar::expand_command(pass, section, words);
            } catch (const failure& stop) {
                if (!reported)
                    add(severity::error, first, 0, "command-rejected",
                        "command " + std::to_string(n) + ": " + describe_failure(stop),
                        n, stop.status());
            }
            // Pushed in ascending command number, so check_duplicates() names the lowest-numbered
            // command as the original.
            if (section.phrases.size() == 1) phrases_.push_back({n, first, split_words(section.phrases[0])});
        }
        if (!any_phrase)
            add_file(severity::error, "no-commands",
                     "no command has a phrase: the compiler rejects a grammar without commands");
    }

    static text_list split_words(const std::string& phrase) {
        text_list words;
        for (const placed_word& word : split_phrase(phrase)) words.push_back(word.text);
        return words;
    }

    // ------------------------------------------------------------------
    void check_duplicates() {
        // With the optimizer off, repeated phrases are not reported at all.
        if (options_.optimizer_off) return;
        // The pointers refer to elements of phrases_, which therefore must not grow while the map
        // is in use.
        std::unordered_map<std::string, const configured_phrase*> first;
        for (const configured_phrase& phrase : phrases_) {
            // Words joined by one blank make the comparison independent of spacing: "LIGHT  ON"
            // and "LIGHT ON" have the same key.
            const std::string key = join(phrase.words);
            // emplace() keeps the first entry, so if commands 3, 7 and 9 share a phrase, both 7
            // and 9 are reported as repeating command 3.
            auto [seen, inserted] = first.emplace(key, &phrase);
            if (inserted) continue;
            add(severity::error, phrase.line, 0, "duplicate-command",
                "command " + std::to_string(phrase.command) + " repeats the phrase `" + shown(key) +
                    "` of command " + std::to_string(seen->second->command) + " (line " +
                    std::to_string(line_number(seen->second->line)) + ")",
                phrase.command, code::duplicate_command);
        }
    }

    // One-word commands against the words of the wake-up rule.
    void check_conflicts() {
        // Only one-word phrases are compared, as the wake-up rule is made of single words. A magic
        // word or an exit word as a command is an error; a sound-alike only loses its place in the
        // rule, hence a warning. Magic words are tested first, so a second magic word that is also
        // a variant of the first counts as an error.
        for (const configured_phrase& phrase : phrases_) {
            if (phrase.words.size() != 1) continue;
            const std::string& word = phrase.words[0];
            const std::string number = std::to_string(phrase.command);
            if (contains(magic_words_, word)) {
                add(severity::error, phrase.line, 0, "magic-word-as-command",
                    "command " + number + " `" + word + "` is the magic word", phrase.command,
                    code::magic_word_as_command);
            } else if (contains(exit_words_, word)) {
                add(severity::error, phrase.line, 0, "magic-word-as-command",
                    "command " + number + " `" + word + "` is an exit word of the wake-up rule", phrase.command,
                    code::magic_word_as_command);
            } else if (auto variant = variant_of_.find(word); variant != variant_of_.end()) {
                add(severity::warning, phrase.line, 0, "removes-variant",
                    "command " + number + " `" + word + "` removes the sound-alike `" + word +
                        "` of the magic word `" + variant->second + "`: the device no longer wakes on it",
                    phrase.command);
            }
        }
    }

    // The words of the wake-up rule the grammar keeps (vocabulary words, less
    // the variants a one-word command takes out) need a pronunciation.
    void check_heard_words() {
        // Applies the same removal that check_conflicts() warned about: a variant used as a
        // one-word command is no longer in the rule, so a missing pronunciation is not charged to
        // the rule. Words outside the vocabulary had their warning in take_entry_words().
        text_list one_word_commands;
        for (const configured_phrase& phrase : phrases_)
            if (phrase.words.size() == 1) one_word_commands.push_back(phrase.words[0]);
        for (const heard_word& heard : heard_) {
            if (!in_vocabulary(heard.word)) continue;
            if (variant_of_.count(heard.word) && contains(one_word_commands, heard.word)) continue;
            if (pronounceable(heard.word) || lexicon() == nullptr) continue;
            add(severity::error, heard.line, 0, "unpronounceable",
                "`" + heard.word + "` (" + heard.what +
                    ") is in the vocabulary, but the lexicon has no pronunciation for it");
        }
    }

    // Reports what no earlier check has claimed; a new check that reads lines must mark them in
    // used_, or they show up here as ignored.
    void check_unread_lines() {
        for (std::size_t i = 0; i < lines().size(); ++i) {
            if (used_[i]) continue;
            // The line above looked like a key but is none, so this one is most likely its value.
            // With such a line at index 3, the line at index 4 gets this message. i > 0 keeps the
            // index from wrapping below zero.
            if (i > 0 && not_keys_.count(i - 1))
                add(severity::warning, i, 0, "outside-section",
                    "`" + shown(lines()[i]) + "` is a value without its key (line " + std::to_string(line_number(i - 1)) +
                        " is not a key line) and is ignored");
            else
                add(severity::warning, i, 0, "outside-section",
                    "`" + shown(lines()[i]) + "` is outside any section and is ignored");
        }
    }

    // ------------------------------------------------------------------
    // The whole compile into a scratch directory: whatever the checks above
    // did not foresee still shows as an error.
    // With errors found already, only the grammar is made, for the one error
    // it alone finds (more word numbers than the device has, error 23).
    void trial_compile() {
        // Taken once at the start, because errors added further down must not change which way the
        // rest of the method goes.
        const bool found_errors = errors_ > 0;
        // With errors present the settings error is not repeated, and the method goes on to make
        // the grammar.
        if (configuration_.settings_error && !found_errors) {
            add_file(severity::error, "compiler", configuration_.settings_error->message(),
                     configuration_.settings_error->status());
            return;
        }
        grammar::grammar_options grammar_options;
        grammar_options.fuzzy_level = options_.fuzzy_level;
        grammar_options.optimizer_off = options_.optimizer_off;
        grammar_options.statedetection_on = options_.statedetection_on;
        grammar_options.stabilizer_on = options_.statedetection_on;
        // A store of its own, so the compile starts from the language directory and not from what
        // the checks have loaded or numbered in extensions_.
        grammar::extension_store extensions(language_dir_);
        grammar::grammar_result grammar;
        try {
            // The warnings of the grammar writer are dropped by the empty callback; only a failure
            // counts here.
            grammar = grammar::generate_grammar(configuration_, vocabulary_.words, vocabulary_.magic_word_table,
                                                extensions, grammar_options, [](const diagnostics::warning&) {});
        } catch (const failure& stop) {
            // After earlier errors a failure is usually their consequence and would be reported
            // twice; an overflow of the word numbers is let through because no check above looks
            // for it.
            if (!found_errors || stop.status() == code::too_many_words)
                add_file(severity::error, "compiler", describe_failure(stop), stop.status());
            return;
        }
        if (found_errors) return;
        // Shared by all checkers of the process; together with the process id it keeps the
        // directories of parallel runs apart. The atomic increment gives two threads different
        // numbers.
        static std::atomic<unsigned> counter{0};
        namespace fs = std::filesystem;
        std::error_code ignored;
        const fs::path scratch = fs::temp_directory_path(ignored) /
                                 ("quorvel-check-" + std::to_string(platform::process_id()) + "-" +
                                  std::to_string(counter++));
        // A directory left by an earlier process with the same id would make create_directories()
        // return false, and the trial compile would be skipped.
        fs::remove_all(scratch, ignored);
        // Failing to get a scratch directory says nothing about the configuration, so it is a
        // warning and the report stays without the trial compile.
        if (!fs::create_directories(scratch, ignored)) {
            add_file(severity::warning, "no-trial-compile",
                     "the trial compile was skipped: no scratch directory (" + ignored.message() + ")");
            return;
        }
        const netcomp::network_result network = netcomp::compile_network(
            grammar.grammar_text(), language_dir_, netcomp::network_options{}, scratch.string());
        switch (network.status) {
        case netcomp::network_status::ok:
            // Measured before write_card() adds its files to the directory, as the limit concerns
            // the network files only.
            check_file_sizes(scratch);
            write_card(scratch.string() + "/", grammar, extensions, network.word_list);
            break;
        case netcomp::network_status::files_missing:
            add_file(severity::error, "compiler",
                     "the network compiler cannot load the language directory's files (\"Files missing\")");
            break;
        case netcomp::network_status::grammar_mismatch:
            add_file(severity::error, "compiler",
                     "the network compiler rejects the grammar (\" ! Grammar doesnot fit to pre-learned "
                     "vocabulary\")");
            break;
        case netcomp::network_status::output_error:
            add_file(severity::error, "compiler",
                     "the network does not fit the device's 16-bit files (\" ! Grammar output error\")");
            break;
        }
        // Done for each status of the switch; the returns above lie before the directory is
        // created.
        fs::remove_all(scratch, ignored);
    }

    // The rest of the card, as a run writes it after the network: the
    // command and settings table and the copies of the language files.
    void write_card(const std::string& directory, const grammar::grammar_result& grammar,
                    const grammar::extension_store& extensions, const std::vector<std::string>& word_list) {
        // Runs only after a trial compile without errors, when settings_error is empty. Failures
        // of either writer become one finding, and the files vanish with the scratch directory.
        const device::card_paths card = device::card_paths::direct(directory);
        try {
            device::write_command_table(card, {grammar.entry_words, vocabulary_.magic_word_table, grammar.word_ids,
                                               device::make_word_index(word_list), grammar.phrase_ids,
                                               grammar.magic_words, extensions, configuration_,
                                               options_.fuzzy_level});
            device::write_sd_card_files(language_dir_, card,
                                        {options_.fuzzy_level, configuration_.checked_settings().listing,
                                         grammar.recognition_listing});
        } catch (const failure& stop) {
            add_file(severity::error, "compiler", describe_failure(stop), stop.status());
        }
    }

    // Warns when a network file of the card comes near the 65536 words its
    // 16-bit offsets reach.
    void check_file_sizes(const std::filesystem::path& directory) {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
            const std::string file = entry.path().filename().string();
            if (file == "boot5502.bin") continue;  // the word list is text
            // The file size is in bytes and two bytes make a word.
            const std::uintmax_t words = entry.file_size(ignored) / 2;
            // Nine tenths in whole numbers: 65536 * 9 = 589824, so 58982 words pass unmentioned
            // and 58983 are the first to give the warning.
            if (words * 10 < device_file_words * 9) continue;
            add_file(severity::warning, "near-device-limit",
                     "the network file " + file + " takes " + std::to_string(words) + " of the " +
                         std::to_string(device_file_words) + " 16-bit words the device can address");
        }
    }

    // `what` is the description put in brackets after the word in the message of
    // check_heard_words().
    struct heard_word {
        std::string word;
        std::size_t line;  // index of the magic word's line
        std::string what;
    };

    // The words are kept without their offsets, as the later checks report at the start of the
    // phrase line.
    struct configured_phrase {
        unsigned command;
        std::size_t line;  // index of the phrase line
        text_list words;
    };

    // Members are initialised in the order declared here, whatever the constructor lists. source_
    // needs name_, configuration_ needs source_, and vocabulary_index_ needs vocabulary_; moving
    // one of these ahead of what it reads would use an object not yet constructed.
    std::string language_dir_;
    std::string name_;
    check_options options_;
    source source_;
    config::configuration configuration_;
    grammar::vocabulary vocabulary_;
    // Built from vocabulary_.words and asked together with it, so that list must stay unchanged
    // after construction.
    grammar::word_index vocabulary_index_;
    grammar::extension_store extensions_;
    bool extension_list_broken_ = false;
    // An empty optional stands for an extension that expanded without a failure; no entry means it
    // has not been tried.
    std::map<std::string, std::optional<failure>> extension_errors_;
    std::unordered_set<std::string> tokens_checked_;
    // One flag per configuration line: true when a check has read or reported it. What is still
    // false at the end is reported as ignored.
    std::vector<bool> used_;
    std::unordered_set<std::size_t> not_keys_;  // lines that look like keys but are none
    text_list magic_words_;
    text_list exit_words_;
    std::map<std::string, std::string> variant_of_;  // variant -> its magic word
    std::vector<heard_word> heard_;                  // the words of the wake-up rule, in order
    std::vector<configured_phrase> phrases_;
    std::unique_ptr<netcomp::compiler_context> lexicon_;
    bool lexicon_tried_ = false;
    // A cached false can also mean that there was no lexicon to ask.
    std::unordered_map<std::string, bool> pronounceable_;
    std::unordered_map<std::string, text_list> suggestions_;
    std::vector<std::pair<std::string, std::string>> folded_candidates_;
    netcomp::compiler_context lexer_;  // only its grammar text and read position are used
    report result_;
    std::size_t errors_ = 0;  // errors found so far, omitted ones included
    // Overwritten by each finding beyond the limit; it exists so that record() can return a
    // reference in that case too.
    finding omitted_;
};

}  // namespace

// Omitted errors are included, so a report cut off by the limit still gives the true count.
std::size_t report::errors() const {
    return omitted_errors + static_cast<std::size_t>(std::count_if(
                                findings.begin(), findings.end(), [](const finding& f) { return f.level == severity::error; }));
}

// All findings, kept and omitted, less the errors. With 2 errors and 1 warning kept and 1 error
// and 4 warnings omitted, that is 3 + 1 + 4 - 3 = 5.
std::size_t report::warnings() const { return findings.size() + omitted_errors + omitted_warnings - errors(); }

// A new checker for each call, so no caches or marks pass from one configuration to the next.
report check_configuration(const std::string& language_dir, const std::string& config_name,
                           const std::string& config_bytes, const check_options& options) {
    return checker(language_dir, config_name, config_bytes, options).run();
}

// Reads the file up to the size limit and checks its bytes under the path as name. Too large a
// file gives a report with a single finding; any other read problem is thrown, so callers must be
// ready for a failure.
report check_configuration_file(const std::string& language_dir, const std::string& config_path,
                                const check_options& options) {
    std::string bytes;
    const platform::read_status status =
        platform::read_regular_file(config_path, formats::text_limits::line_list_bytes, bytes);
    if (status == platform::read_status::too_large) {
        // The compiler refuses such a file before it reads a line of it.
        finding too_large;
        too_large.id = "too-large";
        too_large.code = code::text_limit;
        too_large.text = "File : \"" + config_path + " \" too large: more than " +
                         std::to_string(formats::text_limits::line_list_bytes) + " bytes";
        // Returned without a checker, so the language directory is not read in this case.
        return report{{too_large}};
    }
    if (status != platform::read_status::ok) throw failure::file_not_found(config_path);
    return check_configuration(language_dir, config_path, bytes, options);
}

// Gives "home.cfg:12:5: error: text", or "home.cfg: error: text" for a finding about the whole
// file, whose line is 0.
std::string format_finding(const std::string& config_name, const finding& finding) {
    std::string text = config_name + ":";
    if (finding.line > 0) text += std::to_string(finding.line) + ":" + std::to_string(finding.column) + ":";
    text += finding.level == severity::error ? " error: " : " warning: ";
    return text + finding.text;
}

// Takes the most telling text available: the message for an unreadable file, otherwise the detail,
// then the message, and the bare status number when both are empty.
std::string describe_failure(const diagnostics::failure& failure) {
    if (failure.kind() == diagnostics::failure_kind::file_not_found) return "cannot read " + failure.message();
    if (!failure.detail().empty()) return failure.detail();
    if (failure.message().empty()) return "internal error " + std::to_string(failure.status());
    return failure.message();
}

// The singular is used for exactly one, so zero reads "0 errors, 0 warnings".
std::string summary_line(const report& report) {
    const std::size_t errors = report.errors(), warnings = report.warnings();
    return std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") + std::to_string(warnings) +
           (warnings == 1 ? " warning" : " warnings");
}

}  // namespace check
