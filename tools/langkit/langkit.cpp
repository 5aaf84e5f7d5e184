// Source readers and the vocabulary / lexicon half of the language-kit builder.
#include "tools/langkit/langkit.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "formats/byte_order.h"
#include "formats/language_files.h"
#include "formats/lexicon.h"
#include "formats/phone_set.h"
#include "formats/scramble.h"

namespace fs = std::filesystem;

namespace langkit {

namespace lf = formats::lexicon;
namespace scramble = formats::scramble;

source_error::source_error(std::string f, int l, std::string r)
    : std::runtime_error(l > 0 ? f + ":" + std::to_string(l) + ": " + r : f + ": " + r),
      file(std::move(f)),
      line(l),
      reason(std::move(r)) {}

// what() carries just the first fault, or an empty text for an empty list; a caller that wants the
// whole set reads errors. The message is taken from the list before the list is moved into the
// member.
source_errors::source_errors(std::vector<source_error> all)
    : std::runtime_error(all.empty() ? std::string() : all.front().what()), errors(std::move(all)) {}

namespace {

// Returns false and leaves bytes untouched when the path is no regular file or cannot be opened,
// so a folder of the same name counts as missing. An empty file is a success with empty bytes.
bool read_bytes(const std::string& path, std::string& bytes) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

std::string join(const std::string& folder, const std::string& name) {
    return (fs::path(folder) / name).string();
}

}  // namespace

// False means the file could not be read, while a file with nothing but remarks gives true and an
// empty list. A kept line holds at least one character that is neither space nor tab, so
// split_blanks yields at least one token for it. Callers rely on that when they use fields[0]
// without a check.
bool read_source_lines(const std::string& path, std::vector<source_line>& lines) {
    std::string bytes;
    if (!read_bytes(path, bytes)) return false;
    // Cleared after the read has succeeded, so one vector can serve several files in turn, while a
    // failed read leaves its old content in place.
    lines.clear();
    int number = 0;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string text = bytes.substr(start, end - start);
        // Steps over the newline. When the last line has none, start ends up beyond the size and
        // the loop stops; a newline at the very end adds no empty line.
        start = end + 1;
        // Counted before any line is dropped, so the numbers in error messages match what an
        // editor shows.
        ++number;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        std::size_t first = text.find_first_not_of(" \t");
        // A # opens a remark only as the first non-blank character; further along a line it is
        // ordinary data.
        if (first == std::string::npos || text[first] == '#') continue;
        lines.push_back({number, text});
    }
    return true;
}

// Runs of spaces and tabs count as one separator, and empty tokens are not produced. Nothing else
// separates tokens.
std::vector<std::string> split_blanks(const std::string& text) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
        // With trailing blanks the last pass finds i and j both at the end of the text, and this
        // test keeps an empty token out.
        if (j > i) tokens.push_back(text.substr(i, j - i));
        i = j;
    }
    return tokens;
}

// Accepts a token only if all of it is a decimal integer within low ... high, both ends included.
// Any other token throws a source_error that names what, so callers need no error path of their
// own.
long long parse_integer(const std::string& token, long long low, long long high, const std::string& file,
                        int line, const std::string& what) {
    long long value = 0;
    const char* first = token.data();
    const char* last = token.data() + token.size();
    auto [ptr, ec] = std::from_chars(first, last, value);
    // from_chars stops at the first character it cannot use, so "12x" is caught by ptr != last. A
    // number too big for long long still consumes all its digits and passes here, so that the next
    // test can report it as out of range.
    if (token.empty() || ec == std::errc::invalid_argument || ptr != last)
        throw source_error(file, line, what + " '" + token + "' is not an integer");
    // On overflow from_chars leaves value at 0, which may lie inside the limits, so the error code
    // has to be tested as well.
    if (ec == std::errc::result_out_of_range || value < low || value > high)
        throw source_error(file, line,
                           what + " " + token + " is outside " + std::to_string(low) + " ... " + std::to_string(high));
    return value;
}

namespace {

// ---------------------------------------------------------------------------
// Magic-word table: every field (word and variants) is followed by a blank,
// all scrambled with the table key, so the reader keeps every field.
void build_magic_table(const std::string& folder, file_set& out) {
    std::vector<source_line> lines;
    if (!read_source_lines(join(folder, "magic.txt"), lines))
        throw source_error("magic.txt", 0, "required file is missing");
    std::string table;
    for (const auto& line : lines) {
        auto fields = split_blanks(line.text);
        // The first field is the magic word itself, so eight fields are the word plus seven
        // variants.
        if (fields.size() < 8)
            throw source_error("magic.txt", line.number,
                               "magic word " + fields[0] + " has " + std::to_string(fields.size() - 1) +
                                   " variants, at least seven are needed");
        std::string text;
        for (const auto& f : fields) text += f + " ";
        // The blank after the last field is scrambled with the rest, whereas the newline is added
        // afterwards and stays a plain line break.
        table += scramble::encode_line(text, scramble::table_key) + "\n";
    }
    out[formats::magic_word_file] = table;
}

// ---------------------------------------------------------------------------
// Extension list and extension files.
bool plain_file_name(const std::string& name) {
    // The name becomes part of a source path and the name of an output file. Without separators, a
    // colon or the dot names, it cannot lead join out of the folder it is given.
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("/\\:") == std::string::npos;
}

// The list is optional, and without extensions.txt nothing is added to the set. Each line NAME
// FILE takes its source from FILE.ext and puts the encoded result into the set as FILE. The caller
// passes in reserved the names that other parts of the kit occupy.
void build_extensions(const std::string& folder, file_set& out, const std::set<std::string>& reserved) {
    std::vector<source_line> lines;
    if (!read_source_lines(join(folder, "extensions.txt"), lines)) return;
    std::string list;
    std::set<std::string> names;
    for (const auto& line : lines) {
        auto fields = split_blanks(line.text);
        if (fields.size() != 2)
            throw source_error("extensions.txt", line.number, "expected NAME FILE");
        const std::string& name = fields[0];
        const std::string& file = fields[1];
        if (!names.insert(name).second)
            throw source_error("extensions.txt", line.number, "extension " + name + " is listed twice");
        if (!plain_file_name(file))
            throw source_error("extensions.txt", line.number, "file name " + file + " is not a plain file name");
        // The two lookups cover different cases: reserved holds names claimed before this function
        // ran or by the card copies, while out also holds the files of extensions handled earlier
        // in this loop.
        if (reserved.count(file) || out.count(file))
            throw source_error("extensions.txt", line.number, "file name " + file + " is taken by another file");
        list += name + " " + file + "\n";

        const std::string source = file + ".ext";
        std::vector<source_line> ext;
        if (!read_source_lines(join(folder, source), ext))
            throw source_error("extensions.txt", line.number, "source " + source + " is missing");
        std::vector<std::string> text_lines;
        std::set<std::string> spoken;
        // An extension source has two halves divided by the end marker. This flag tells which half
        // a line belongs to, and so which syntax applies to it.
        bool values = false;
        for (const auto& e : ext) {
            auto tokens = split_blanks(e.text);
            if (!values) {
                // The marker counts only when it stands alone on its line. It goes into the output
                // as a line of its own, so it uses up a key like the others.
                if (tokens.size() == 1 && tokens[0] == scramble::end_marker) {
                    values = true;
                    text_lines.push_back(tokens[0]);
                    continue;
                }
                // Before the marker line breaks carry no meaning: a line "a b c" becomes three
                // output lines, the same as three lines of one token each.
                for (const auto& t : tokens) text_lines.push_back(t);
                continue;
            }
            if (tokens.size() != 2) throw source_error(source, e.number, "expected WORD VALUE");
            // Called for its check alone. The result is dropped and the value is written later
            // with the digits the source used.
            parse_integer(tokens[1], INT32_MIN, INT32_MAX, source, e.number, "value");
            // What arrives here is the marker followed by a number, since a bare marker has
            // already failed the two-token test.
            if (tokens[0] == scramble::end_marker)
                throw source_error(source, e.number, "a second @END is not a spoken word");
            if (!spoken.insert(tokens[0]).second)
                throw source_error(source, e.number, "spoken word " + tokens[0] + " is listed twice");
            text_lines.push_back(tokens[0] + " " + tokens[1]);
        }
        std::string encoded;
        // The key rises by one per output line, so a line decodes only at its own position. Three
        // tokens, the marker and one word take first_line_key + 0 to + 4; adding a line shifts the
        // key of all that follow.
        unsigned key = scramble::first_line_key;
        for (const auto& t : text_lines) encoded += scramble::encode_line(t, key++) + "\n";
        out[file] = encoded;
    }
    out[formats::extension_list_file] = list;
}

// ---------------------------------------------------------------------------
// Phones and letters.
phone_inventory read_inventory(const std::string& folder) {
    // The order of phones.txt and letters.txt is data: it fixes the phone codes and, in wide mode,
    // the letter codes that build_lexicon stores. Moving a name therefore changes the built files.
    phone_inventory inv;
    std::vector<source_line> lines;
    if (!read_source_lines(join(folder, "phones.txt"), lines))
        throw source_error("phones.txt", 0, "required file is missing");
    for (const auto& line : lines)
        for (const auto& name : split_blanks(line.text)) {
            if (name.size() > lf::max_phone_name_bytes)
                throw source_error("phones.txt", line.number,
                                   "phone name " + name + " is longer than " +
                                       std::to_string(lf::max_phone_name_bytes) + " characters");
            if (inv.phone_codes.count(name))
                throw source_error("phones.txt", line.number, "phone " + name + " is listed twice");
            if (inv.phones.size() >= lf::max_phone_names)
                throw source_error("phones.txt", line.number,
                                   "more than " + std::to_string(lf::max_phone_names) + " phones");
            // The code is the list size before the push, so the first phone gets 0 and
            // phones[code] gives the name back. The two statements must stay in this order.
            inv.phone_codes[name] = static_cast<int>(inv.phones.size());
            inv.phones.push_back(name);
        }
    if (!read_source_lines(join(folder, "letters.txt"), lines))
        throw source_error("letters.txt", 0, "required file is missing");
    std::set<unsigned char> seen;
    for (const auto& line : lines)
        for (const auto& letter : split_blanks(line.text)) {
            // A letter is one byte, so a character that takes several bytes, as in UTF-8, is
            // refused here.
            if (letter.size() != 1)
                throw source_error("letters.txt", line.number, "letter '" + letter + "' is not a single character");
            unsigned char c = static_cast<unsigned char>(letter[0]);
            if (!seen.insert(c).second)
                throw source_error("letters.txt", line.number, "letter '" + letter + "' is listed twice");
            // A single letter of 0x80 or above switches the whole kit to letter codes, plain
            // letters included.
            if (c >= 0x80) inv.wide_letters = true;
            inv.letters.push_back(c);
        }
    if (inv.wide_letters && inv.letters.size() > lf::max_wide_letters)
        throw source_error("letters.txt", 0,
                           "more than " + std::to_string(lf::max_wide_letters) +
                               " letters while a letter is a byte of 0x80 or above");
    return inv;
}

// ---------------------------------------------------------------------------
// Compressed lexicon LNG-12.bin.
struct lexicon_entry {
    std::string word;      // stored form: characters, or letter codes in wide mode
    std::string script;    // full edit script
};

std::size_t common_prefix(const std::string& a, const std::string& b) {
    std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// Edit script turning the rule transcription into the pronunciation. Each
// operation carries P = deletions + output count at the moment it applies.
std::string edit_script(const std::vector<int>& rule, const std::vector<int>& target, const std::string& file,
                        int line) {
    // Both sequences hold phone codes. An empty rule is valid and makes the script all inserts:
    // target {5, 9} gives insert at P = 0 with 5, then insert at P = 1 with 9, four bytes in all.
    const std::size_t n = rule.size(), m = target.size();
    // Edit distance table, then walk it from the start.
    std::vector<std::vector<int>> cost(n + 1, std::vector<int>(m + 1, 0));
    // cost[i][j] is the fewest edits that turn the rest of rule from i into the rest of target
    // from j. Each cell needs its neighbours at i + 1 and j + 1, hence the downward loops; the i--
    // > 0 form lets the unsigned index reach 0 and stop.
    for (std::size_t i = n + 1; i-- > 0;)
        for (std::size_t j = m + 1; j-- > 0;) {
            if (i == n) cost[i][j] = static_cast<int>(m - j);
            else if (j == m) cost[i][j] = static_cast<int>(n - i);
            else if (rule[i] == target[j]) cost[i][j] = cost[i + 1][j + 1];
            else cost[i][j] = 1 + std::min({cost[i + 1][j + 1], cost[i + 1][j], cost[i][j + 1]});
        }
    std::string script;
    std::size_t i = 0, j = 0;
    // d counts deletions and o the phones output so far. For rule {1, 2, 3} and target {1, 3} the
    // first phone matches and o becomes 1, the 2 is deleted at P = 0 + 1 = 1, and the 3 matches,
    // so the script is one delete byte.
    int d = 0, o = 0;
    auto op = [&](std::uint8_t kind) {
        int p = d + o;
        // Kind and position share one byte, so a larger P would spill into the kind bits.
        if (p > static_cast<int>(lf::max_edit_position))
            throw source_error(file, line,
                               "an edit lies beyond position " + std::to_string(lf::max_edit_position) +
                                   " of the pronunciation");
        std::uint8_t byte = static_cast<std::uint8_t>(kind | p);
        if (kind == lf::op_delete) {
            // 0xC0 deletes as well and never reads as a keep count; 0x3F is
            // the only form of a delete at 63 (0xFF separates entries).
            const bool last_position = p == static_cast<int>(lf::max_edit_position);
            byte = static_cast<std::uint8_t>(last_position ? lf::op_delete | p : lf::op_kind_mask | p);
            // An entry stored without a keep count starts straight with its script, and there the
            // low form of the delete could be taken for a keep count. Later in a script that
            // confusion cannot arise, so only an empty script is refused.
            if (last_position && script.empty())
                throw source_error(file, line, "the pronunciation cannot be stored as edits of the rules");
        }
        script += static_cast<char>(byte);
    };
    while (i < n || j < m) {
        // A match writes no byte, but it moves o on, so the P of later edits counts the kept
        // phones.
        if (i < n && j < m && rule[i] == target[j] && cost[i][j] == cost[i + 1][j + 1]) {
            ++i, ++j, ++o;
        } else if (i < n && j < m && cost[i][j] == 1 + cost[i + 1][j + 1]) {
            op(lf::op_substitute);
            script += static_cast<char>(target[j]);
            ++i, ++j, ++o;
        } else if (j < m && cost[i][j] == 1 + cost[i][j + 1]) {
            op(lf::op_insert);
            script += static_cast<char>(target[j]);
            ++j, ++o;
        } else {
            // Reached only with rule phones left: once i equals n, the cost is the number of
            // missing target phones and the insert branch applies.
            op(lf::op_delete);
            ++i, ++d;
        }
    }
    // build_lexicon adds the script length to script_head and stores the sum in one byte, so the
    // length has to be bounded.
    if (script.size() > lf::max_script_length)
        throw source_error(file, line,
                           "the pronunciation needs more than " + std::to_string(lf::max_script_length) +
                               " script bytes");
    return script;
}

// Works in two passes: each dictionary line becomes a stored word and an edit script, then the
// sorted entries are written with whatever they share with the entry before left out. An entry can
// therefore be read only after its predecessors.
void build_lexicon(const std::string& folder, const phone_inventory& inv, const rules_result& rules,
                   file_set& out) {
    std::vector<source_line> lines;
    if (!read_source_lines(join(folder, "lexicon.dict"), lines))
        throw source_error("lexicon.dict", 0, "required file is missing");
    std::map<unsigned char, int> letter_code;
    // Letter codes start at 1, so a stored word in wide mode contains no zero byte from a letter.
    for (std::size_t i = 0; i < inv.letters.size(); ++i) letter_code[inv.letters[i]] = static_cast<int>(i + 1);

    std::vector<lexicon_entry> entries;
    entries.reserve(lines.size());
    for (const auto& line : lines) {
        auto fields = split_blanks(line.text);
        const std::string& word = fields[0];
        if (fields.size() < 2) throw source_error("lexicon.dict", line.number, "word " + word + " has no phones");
        if (word.size() > lf::max_word_bytes)
            throw source_error("lexicon.dict", line.number,
                               "word is longer than " + std::to_string(lf::max_word_bytes) + " characters");
        lexicon_entry e;
        // Read as unsigned char so that bytes of 0x80 and above match the keys of letter_code.
        for (unsigned char c : word) {
            auto it = letter_code.find(c);
            if (it == letter_code.end())
                throw source_error("lexicon.dict", line.number,
                                   "letter '" + std::string(1, static_cast<char>(c)) + "' of " + word +
                                       " is not in letters.txt");
            e.word += static_cast<char>(inv.wide_letters ? it->second : c);
        }
        if (fields.size() - 1 > lf::max_edit_position)
            throw source_error("lexicon.dict", line.number,
                               "pronunciation of " + word + " is longer than " +
                                   std::to_string(lf::max_edit_position) + " phones");
        std::vector<int> target;
        for (std::size_t i = 1; i < fields.size(); ++i) {
            auto it = inv.phone_codes.find(fields[i]);
            if (it == inv.phone_codes.end())
                throw source_error("lexicon.dict", line.number, "phone " + fields[i] + " is not in phones.txt");
            target.push_back(it->second);
        }
        std::vector<int> rule;
        // The rules get the word as spelled in the source, not the stored form. When the lexicon
        // is not built against rules, rule stays empty and the script spells out the whole
        // pronunciation.
        if (rules.lexicon_against_rules && !transcribe(rules, inv, word, rule))
            throw source_error("lexicon.dict", line.number, "the letter-to-sound rules cannot transcribe " + word);
        e.script = edit_script(rule, target, "lexicon.dict", line.number);
        entries.push_back(std::move(e));
    }
    if (entries.empty()) throw source_error("lexicon.dict", 0, "no entries");
    // Sorting brings words with equal beginnings together, which the prefix sharing below depends
    // on. It compares the stored form, so in wide mode the order follows letters.txt. Being
    // stable, it keeps entries with equal words in their source order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const lexicon_entry& a, const lexicon_entry& b) { return lf::compare_words(a.word, b.word) < 0; });

    std::string data;
    // Points into entries, which must not be changed while this loop runs.
    const lexicon_entry* previous = nullptr;
    for (const auto& e : entries) {
        data += static_cast<char>(lf::separator);
        std::size_t shared = previous ? std::min(common_prefix(e.word, previous->word), lf::max_shared_prefix) : 0;
        // The count is stored as 256 minus itself: 3 shared characters become 253, followed by the
        // rest of the word. A count of 1 would give 255, the byte that separates entries, and
        // would save nothing anyway.
        if (shared >= 2) {
            data += static_cast<char>(256 - shared);
            data += e.word.substr(shared);
        } else {
            data += e.word;
        }
        // Compares the full scripts, not the shortened bytes written for the previous entry, so a
        // reader has to rebuild each full script before going on.
        std::size_t keep = previous ? std::min(common_prefix(e.script, previous->script), lf::max_keep_count) : 0;
        if (keep >= 2) {
            // The head counts the bytes after it, the keep count among them. A script of 6 bytes
            // that shares 4 is stored as script_head + 3, then 4, then the last two bytes. With
            // one shared byte the count would take the place it saves.
            data += static_cast<char>(lf::script_head + 1 + e.script.size() - keep);
            data += static_cast<char>(keep);
            data += e.script.substr(keep);
        } else {
            data += static_cast<char>(lf::script_head + e.script.size());
            data += e.script;
        }
        previous = &e;
    }
    std::string file;
    // The leading size covers the entry data and leaves out its own four bytes.
    formats::put_u32_le(file, static_cast<std::uint32_t>(data.size()));
    out[lf::entries_file] = file + data;
}

// ---------------------------------------------------------------------------
// Files the compiler only copies to the card. A kit without its own gets a
// small placeholder so that a run completes.
void add_copies(const std::string& folder, file_set& out) {
    // The placeholders go in first, so that a file from the copies folder with the same name
    // replaces its placeholder below.
    for (const formats::card_copy& copy : formats::card_copies)
        out[copy.source] = std::string("Quorvel language kit: ") + copy.source + "\n";
    fs::path dir = fs::path(folder) / "copies";
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return;
    std::vector<fs::path> files;
    // Takes the regular files directly inside the folder; subfolders are not searched.
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_regular_file()) files.push_back(entry.path());
    // Directory order is unspecified, so sorting makes the unreadable file that gets reported the
    // same on each run.
    std::sort(files.begin(), files.end());
    for (const auto& p : files) {
        std::string bytes;
        if (!read_bytes(p.string(), bytes))
            throw source_error("copies/" + p.filename().string(), 0, "cannot be read");
        out[p.filename().string()] = bytes;
    }
}

}  // namespace

namespace {

// Words of the vocabulary and of the magic-word table that no lexicon entry
// pronounces, as "file:line" faults. The compiler compares words upper-cased
// and without underscores, and so does this check.
std::vector<source_error> unpronounced_words(const std::string& folder) {
    // Example: "light_on" and "LightOn" both become "LIGHTON". Only a to z change case; other
    // bytes stay as they are.
    auto comparable = [](std::string word) {
        std::string out;
        for (char c : word) {
            if (c == '_') continue;
            out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        }
        return out;
    };
    std::set<std::string> pronounced;
    std::vector<source_line> lines;
    // The result is not tested, because build_kit calls this function only after build_lexicon and
    // build_magic_table have read the same files without a fault.
    read_source_lines(join(folder, "lexicon.dict"), lines);
    for (const auto& line : lines) {
        auto fields = split_blanks(line.text);
        if (!fields.empty()) pronounced.insert(comparable(fields[0]));
    }
    std::vector<source_error> faults;
    std::set<std::string> reported;
    auto check = [&](const std::string& file, int number, const std::string& word) {
        const std::string key = comparable(word);
        // The insert comes last on purpose: it records just words that lack a pronunciation, so
        // each of them is reported once, at its first place. A word made of underscores alone has
        // an empty key and is passed over.
        if (key.empty() || pronounced.count(key) || !reported.insert(key).second) return;
        faults.emplace_back(file, number, "word " + word + " has no pronunciation in lexicon.dict");
    };
    std::string bytes;
    read_bytes(join(folder, "words.txt"), bytes);
    int number = 0;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        ++number;
        std::string line = bytes.substr(start, end - start);
        start = end + 1;
        auto words = split_blanks(line);
        // A line of words.txt is checked only if it holds exactly one token and that token does
        // not start with #.
        if (words.size() == 1 && words[0][0] != '#') check("words.txt", number, words[0]);
    }
    lines.clear();
    read_source_lines(join(folder, "magic.txt"), lines);
    for (const auto& line : lines)
        for (const auto& word : split_blanks(line.text)) check("magic.txt", line.number, word);
    return faults;
}

}  // namespace

// Either returns the whole set or throws source_errors with the collected faults; nothing is
// written to disk here. Warnings are appended to the caller's list and do not stop the build.
file_set build_kit(const std::string& folder, const build_options& options, std::vector<std::string>& warnings) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw source_errors({source_error(folder, 0, "source folder does not exist")});
    std::vector<source_error> faults;
    // A part's first fault is kept and the build goes on with the parts that
    // do not depend on it, so one run shows as much as it can.
    auto part = [&](const auto& build) {
        try {
            build();
            return true;
        } catch (const source_error& fault) {
            faults.push_back(fault);
            return false;
        }
    };
    // All required names are tested before anything is built, so one run lists every missing file
    // together.
    for (const char* required : {"words.txt", "magic.txt", "phones.txt", "letters.txt", "lexicon.dict", "model.cfg"})
        if (!fs::exists(join(folder, required), ec)) faults.emplace_back(required, 0, "required file is missing");
    if (!faults.empty()) throw source_errors(std::move(faults));

    file_set out;
    std::string bytes;
    if (!read_bytes(join(folder, "words.txt"), bytes)) faults.emplace_back("words.txt", 0, "cannot be read");
    // The word list is passed on byte for byte, remarks and blank lines included.
    out[formats::word_list_file] = bytes;
    if (read_bytes(join(folder, "words22.txt"), bytes)) out[formats::second_word_list_file] = bytes;
    part([&] { build_magic_table(folder, out); });

    phone_inventory inv;
    rules_result rules;
    // Rules, lexicon and model all need the phone codes, so a faulty inventory skips the three of
    // them. The extension and copy parts further down still run.
    if (part([&] { inv = read_inventory(folder); })) {
        std::string phones, letters;
        for (const auto& p : inv.phones) phones += p + "\n";
        out[lf::phone_names_file] = phones;
        const bool rules_built = part([&] { rules = build_rules(folder, inv, out); });
        // The file has one letter per line in letters.txt order; when rules are present, the
        // attribute names follow the letters.
        for (unsigned char c : inv.letters) letters += std::string(1, static_cast<char>(c)) + "\n";
        if (rules.present)
            for (const char* name : formats::phone_set::attribute_names) letters += std::string(name) + "\n";
        out[lf::letters_file] = letters;
        // Which words lack a pronunciation is worth saying only of a sound lexicon.
        if (rules_built && part([&] { build_lexicon(folder, inv, rules, out); }) && faults.empty()) {
            // The same findings are warnings in a normal run and faults in a strict one, where
            // they make the build fail.
            for (source_error& fault : unpronounced_words(folder)) {
                if (!options.strict) warnings.push_back(fault.what());
                else faults.push_back(std::move(fault));
            }
        }
        // Needs the inventory but neither rules nor lexicon, so it runs even when those have
        // failed.
        part([&] { build_model(join(folder, "model.cfg"), inv, out); });
    }

    // Collected after the parts above have put their files into out. The card copy names are added
    // by hand because add_copies runs later and would overwrite an extension file of the same
    // name.
    std::set<std::string> reserved;
    for (const auto& [name, content] : out) reserved.insert(name);
    for (const formats::card_copy& copy : formats::card_copies) reserved.insert(copy.source);
    if (!fs::exists(join(folder, "extensions.txt"), ec))
        warnings.push_back("extensions.txt: missing: the kit gets no extension list, so quorvelcompiler -u and "
                           "any word that is not in words.txt end with error 21");
    part([&] { build_extensions(folder, out, reserved); });
    part([&] { add_copies(folder, out); });
    if (!faults.empty()) {
        // Keeps the earliest faults in build order and drops the ones beyond the limit.
        if (faults.size() > max_reported_errors) faults.erase(faults.begin() + max_reported_errors, faults.end());
        throw source_errors(std::move(faults));
    }
    return out;
}

// Returns an empty string on success, otherwise a message about the first failure. It stops there,
// and files written before that stay on disk.
std::string write_files(const std::string& directory, const file_set& files) {
    std::error_code ec;
    fs::create_directories(directory, ec);
    // The outcome of the creation is judged by whether the directory is there now, so one that
    // already existed is fine.
    if (!fs::is_directory(directory, ec)) return directory + ": cannot create the output directory";
    for (const auto& [name, bytes] : files) {
        std::string path = join(directory, name);
        std::ofstream o(path, std::ios::binary | std::ios::trunc);
        o.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so a full disk may show up only here. A failed open or write
        // leaves the stream in a failed state too, and the one test after the close covers all
        // three.
        o.close();
        if (!o) return path + ": cannot be written";
    }
    return "";
}

}  // namespace langkit
