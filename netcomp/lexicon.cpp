// Pronunciation lexicon.
#include "netcomp/lexicon.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string_view>

#include "formats/byte_order.h"
#include "formats/lexicon.h"
#include "formats/text_limits.h"
#include "netcomp/model_data.h"
#include "platform/platform.h"

namespace netcomp {

namespace {

namespace lf = formats::lexicon;

// Stop consonants expanded into closure and burst.
const char* closure_of(const std::string& name) {
    static const char* const table[][2] = {{"b", "bcl b"}, {"d", "dcl d"},   {"g", "gcl g"}, {"jh", "dcl jh"},
                                           {"p", "pcl p"}, {"t", "tcl t"},   {"k", "kcl k"}, {"ch", "tcl ch"}};
    for (const auto& row : table)
        if (name == row[0]) return row[1];
    return nullptr;
}

struct span {
    const std::uint8_t* bytes;
    std::size_t size;
};

std::string_view word_of(const pron_lexicon& lex, std::size_t i) {
    const std::size_t begin = lex.entries[i].word_offset;
    const std::size_t end = i + 1 < lex.entries.size() ? lex.entries[i + 1].word_offset : lex.word_pool.size();
    return std::string_view(lex.word_pool).substr(begin, end - begin);
}

// The script of entry i with its keep counts resolved, into out (room for
// 255 bytes); returns its length. The load checked every keep count against
// the script before it, so the walk back stays inside the data.
std::size_t resolve_script(const pron_lexicon& lex, std::size_t i, std::uint8_t* out) {
    auto raw = [&](std::size_t j, std::size_t& length) {
        const std::uint8_t* head = lex.data.data() + lex.entries[j].script;
        length = *head - lf::script_head;
        return head + 1;
    };
    std::size_t length;
    const std::uint8_t* bytes = raw(i, length);
    if (length == 0 || bytes[0] >= lf::keep_count_limit) {
        std::memcpy(out, bytes, length);
        return length;
    }
    // Bytes [0, needed) still come from the scripts before.
    std::size_t needed = bytes[0];
    const std::size_t total = needed + length - 1;
    std::memcpy(out + needed, bytes + 1, length - 1);
    for (std::size_t j = i; needed > 0;) {
        if (--j % script_checkpoint_interval == 0) {
            // The checkpoint's resolved script is at least as long as any
            // keep count that refers to it (checked at load).
            const std::uint8_t* resolved =
                lex.checkpoint_bytes.data() + lex.checkpoint_offsets[j / script_checkpoint_interval];
            std::memcpy(out, resolved, needed);
            break;
        }
        bytes = raw(j, length);
        if (length > 0 && bytes[0] < lf::keep_count_limit) {
            const std::size_t keep = bytes[0];
            if (needed > keep) std::memcpy(out + keep, bytes + 1, needed - keep);
            needed = std::min(needed, keep);
        } else {
            std::memcpy(out, bytes, needed);
            needed = 0;
        }
    }
    return total;
}

bool same_word(const pron_lexicon& lex, std::size_t i, const std::string& word) {
    return lf::compare_words(word_of(lex, i), word) == 0;
}

// Every substitute and insert needs its phone byte, and that byte must name a
// phone of LNG-13.bin: a code past the list would take the boundary phone's
// place or none.
bool script_complete(span script, std::size_t phone_count) {
    for (std::size_t s = 0; s < script.size;) {
        std::uint8_t kind = script.bytes[s] & lf::op_kind_mask;
        if (kind == lf::op_substitute || kind == lf::op_insert) {
            if (s + 1 >= script.size) return false;
            if (script.bytes[s + 1] >= phone_count) return false;
            s += 2;
        } else {
            s += 1;
        }
    }
    return true;
}

// Decodes the words and checks every entry of LNG-12.bin's data (from byte
// `first` of lex.data, `size` bytes), so that no lookup has to trust a share
// count, a keep count or a script length.
bool decode_entries(pron_lexicon& lex, std::size_t first, std::size_t size) {
    lex.entries.clear();
    lex.word_pool.clear();
    lex.checkpoint_offsets.clear();
    lex.checkpoint_bytes.clear();
    if (size == 0) return true;
    const std::uint8_t* const data = lex.data.data();
    const std::size_t end_of_data = first + size;
    if (data[first] != lf::separator) return false;
    if (size == 1) return true;

    lex.entries.reserve(static_cast<std::size_t>(std::count(data + first, data + end_of_data, lf::separator)));
    lex.word_pool.reserve(size);

    std::size_t previous_word = 0, previous_length = 0;
    // The resolved script of the entry before: the keep counts refer to it.
    std::uint8_t previous_script[2 * lf::max_script_length];
    std::size_t previous_script_length = 0;
    std::size_t pos = first + 1;
    for (;;) {
        const auto* found =
            static_cast<const std::uint8_t*>(std::memchr(data + pos, lf::separator, end_of_data - pos));
        const std::size_t end = found ? static_cast<std::size_t>(found - data) : end_of_data;

        lexicon_entry e;
        e.word_offset = static_cast<std::uint32_t>(lex.word_pool.size());
        std::size_t p = pos;
        if (p < end && data[p] >= lf::share_min && data[p] <= lf::share_max) {
            std::size_t share = 256 - data[p];
            if (share > previous_length) return false;
            lex.word_pool.append(lex.word_pool, previous_word, share);
            ++p;
        }
        const std::size_t chars = p;
        while (p < end && data[p] < lf::script_head) {
            if (data[p] == 0) return false;
            ++p;
        }
        if (p >= end) return false;   // no script head
        lex.word_pool.append(reinterpret_cast<const char*>(data + chars), p - chars);
        const std::size_t word_length = lex.word_pool.size() - e.word_offset;
        if (word_length > lf::max_word_bytes) return false;

        const std::size_t length = data[p] - lf::script_head;
        if (p + 1 + length > end) return false;   // script runs past the entry
        if (length > 0 && data[p + 1] < lf::keep_count_limit) {
            const std::size_t keep = data[p + 1];
            if (keep > previous_script_length) return false;
            // keep < 0x40 and length <= 126 fit the buffer.
            if (length > 1) std::memcpy(previous_script + keep, data + p + 2, length - 1);
            previous_script_length = keep + length - 1;
        } else {
            if (length > 0) std::memcpy(previous_script, data + p + 1, length);
            previous_script_length = length;
        }
        if (!script_complete(span{previous_script, previous_script_length},
                             static_cast<std::size_t>(lex.phone_count)))
            return false;
        if (lex.entries.size() % script_checkpoint_interval == 0) {
            lex.checkpoint_offsets.push_back(static_cast<std::uint32_t>(lex.checkpoint_bytes.size()));
            lex.checkpoint_bytes.insert(lex.checkpoint_bytes.end(), previous_script,
                                        previous_script + previous_script_length);
        }
        e.script = static_cast<std::uint32_t>(p);
        lex.entries.push_back(e);
        previous_word = e.word_offset;
        previous_length = word_length;

        if (end >= end_of_data) break;
        pos = end + 1;
    }
    return true;
}

// Upper case (the environment's case mapping), then letter codes when the
// lexicon stores words as codes. False for a byte without a letter code in
// that case, or a word longer than a word copy holds.
bool prepare_word(const pron_lexicon& lex, const std::string& word, std::string& upper, std::string& prepared) {
    if (word.size() > lf::max_word_bytes) return false;
    upper = word;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    prepared = upper;
    if (lex.wide_letters) {
        for (char& c : prepared) {
            std::uint8_t code = lex.letter_table[static_cast<std::uint8_t>(c)];
            if (code == 0) return false;
            c = static_cast<char>(code);
        }
    }
    return true;
}

// Applies the edit script of entry i to the rule transcription.
bool apply_script(const pron_lexicon& lex, std::size_t i, phone_string& out) {
    std::uint8_t bytes[256];
    const span script{bytes, resolve_script(lex, i, bytes)};
    const phone_string& rule = lex.rule_transcription;
    out.clear();
    std::size_t r = 0, deleted = 0;
    for (std::size_t s = 0; s < script.size;) {
        std::uint8_t op = script.bytes[s];
        std::size_t position = op & lf::op_position_mask;
        std::uint8_t kind = op & lf::op_kind_mask;
        while (deleted + out.size() < position) {
            if (r >= rule.size()) return false;   // position past the rule transcription
            out.push_back(rule[r++]);
        }
        if (kind == lf::op_substitute) {
            if (r >= rule.size()) return false;
            ++r;
            out.push_back(script.bytes[s + 1]);
            s += 2;
        } else if (kind == lf::op_insert) {
            out.push_back(script.bytes[s + 1]);
            s += 2;
        } else {
            if (r >= rule.size()) return false;
            ++r;
            ++deleted;
            s += 1;
        }
        if (out.size() > max_pronunciation_phones) return false;
    }
    while (r < rule.size()) out.push_back(rule[r++]);
    return out.size() <= max_pronunciation_phones;
}

// The rule transcription of the current word into lex.rule_transcription.
int rule_transcription(pron_lexicon& lex, const std::string& upper) {
    lex.rule_transcription.clear();
    for (char c : upper)
        if (lex.letter_table[static_cast<std::uint8_t>(c)] == 0) return 1;
    if (!lex.rules_flag) return 0;
    std::string text;
    if (!lex.phones || phone_set_transcribe(*lex.phones, upper, text, transcription_capacity) != 0) return 1;
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    std::vector<std::string> names = split_tokens(bytes);
    std::vector<std::string> expanded;
    for (const std::string& name : names) {
        const char* closure = lex.closure_flag ? closure_of(name) : nullptr;
        if (closure) {
            std::string c(closure);
            std::vector<std::uint8_t> cb(c.begin(), c.end());
            for (std::string& part : split_tokens(cb)) expanded.push_back(part);
        } else {
            expanded.push_back(name);
        }
    }
    if (expanded.size() > max_rule_phones) return 1;
    for (const std::string& name : expanded) {
        auto it = lex.phone_index.find(name);
        lex.rule_transcription.push_back(it == lex.phone_index.end() ? 255 : static_cast<std::uint8_t>(it->second));
    }
    return 0;
}

long any_entry(const pron_lexicon& lex, const std::string& word) {
    std::size_t low = 0, high = lex.entries.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (lf::compare_words(word_of(lex, middle), word) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == lex.entries.size()) return -1;
    return same_word(lex, low, word) ? static_cast<long>(low) : -1;
}

// Every phone the letter-to-sound rules can give (the names of
// onewphone.list, split at their blanks and, with closures on, expanded into
// closure and burst) must be a phone of LNG-13.bin.
bool rule_phones_named(const pron_lexicon& lex) {
    if (!lex.phones) return false;
    for (const std::string& listed : lex.phones->phone_names) {
        std::vector<std::uint8_t> bytes(listed.begin(), listed.end());
        for (const std::string& name : split_tokens(bytes)) {
            const char* closure = lex.closure_flag ? closure_of(name) : nullptr;
            std::string parts_text = closure ? std::string(closure) : name;
            std::vector<std::uint8_t> part_bytes(parts_text.begin(), parts_text.end());
            for (const std::string& part : split_tokens(part_bytes)) {
                auto it = lex.phone_index.find(part);
                if (it == lex.phone_index.end() || it->second >= lex.phone_count) return false;
            }
        }
    }
    return true;
}

}  // namespace

long find_entry(const pron_lexicon& lexicon, const std::string& prepared_word, int k) {
    long i = any_entry(lexicon, prepared_word);
    if (i < 0) return -1;
    while (i > 0 && same_word(lexicon, static_cast<std::size_t>(i - 1), prepared_word)) --i;
    for (int step = 1; step < k; ++step) {
        if (static_cast<std::size_t>(i + 1) >= lexicon.entries.size()) return -1;
        if (!same_word(lexicon, static_cast<std::size_t>(i + 1), prepared_word)) return -1;
        ++i;
    }
    return i;
}

int lex_load(pron_lexicon& lexicon, const std::string& directory, const std::string& sub_directory,
             const std::string& second_sub_directory, int lexicon_mode) {
    try {
        const char sep = platform::path_separator;
        lexicon.closure_flag = (lexicon_mode & 1) ? 1 : 0;
        lexicon.rules_flag = (lexicon_mode & 2) ? 0 : 1;
        lexicon.directory = directory;
        lexicon.sub_directory = sub_directory;
        lexicon.second_sub_directory = second_sub_directory;
        std::string base = directory + sep + sub_directory;

        if (lexicon.rules_flag && phone_set_load(lexicon.phones, base) != 0) return 1;

        std::vector<std::uint8_t> bytes;
        if (!read_binary_file(base + sep + lf::letters_file, bytes, formats::text_limits::phone_list_bytes)) return 1;
        lexicon.letter_table.fill(0);
        lexicon.letter_count = 0;
        lexicon.wide_letters = 0;
        for (const std::string& token : split_tokens(bytes)) {
            if (token.size() != 1) continue;
            if (static_cast<std::size_t>(lexicon.letter_count) >= lf::max_letters) return 1;
            std::uint8_t byte = static_cast<std::uint8_t>(token[0]);
            lexicon.letter_table[byte] = static_cast<std::uint8_t>(++lexicon.letter_count);
            if (byte >= 0x80) lexicon.wide_letters = 1;
        }
        if (lexicon.wide_letters && static_cast<std::size_t>(lexicon.letter_count) > lf::max_wide_letters) return 1;

        base += sep + second_sub_directory + sep;
        lexicon.phone_names.clear();
        lexicon.phone_index.clear();
        lexicon.phone_count = 0;
        const std::string phone_names_path = base + lf::phone_names_file;
        if (read_binary_file(phone_names_path, bytes, formats::text_limits::phone_list_bytes)) {
            for (const std::string& name : split_tokens(bytes)) {
                if (name.size() > lf::max_phone_name_bytes) return 1;
                lexicon.phone_names.push_back(name);
            }
        } else if (platform::opens_for_reading(phone_names_path)) {
            return 1;   // there, but too large, unreadable or not a regular file
        }
        if (lexicon.phone_names.size() > lf::max_phone_names) return 1;
        lexicon.phone_count = static_cast<int>(lexicon.phone_names.size());
        lexicon.phone_names.push_back(lf::boundary_phone);
        for (std::size_t i = 0; i < lexicon.phone_names.size(); ++i)
            lexicon.phone_index.emplace(lexicon.phone_names[i], static_cast<int>(i));
        if (lexicon.rules_flag && !rule_phones_named(lexicon)) return 1;

        std::vector<std::uint8_t>& data = lexicon.data;
        if (!read_binary_file(base + lf::entries_file, data)) return 1;
        const auto size = formats::read_u32_le(data, 0);
        // Entry positions are 32-bit.
        if (!size || *size > data.size() - 4 || data.size() > 0xFFFFFFFFu) return 1;
        if (!decode_entries(lexicon, 4, *size)) return 1;

        lexicon.has_current_word = false;
        lexicon.current_entry = -1;
        lexicon.pronunciation_number = 0;
        return 0;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

int lex_phone_count(const pron_lexicon& lexicon) { return lexicon.phone_count; }

int lex_lookup(pron_lexicon& lexicon, const std::string& word, int k, phone_string& out) {
    out.clear();
    lexicon.current_entry = -1;
    lexicon.pronunciation_number = 0;
    lexicon.has_current_word = false;
    lexicon.rule_transcription.clear();
    std::string upper, prepared;
    if (!prepare_word(lexicon, word, upper, prepared)) return 1;
    lexicon.current_word = prepared;
    lexicon.has_current_word = true;
    if (rule_transcription(lexicon, upper) != 0) return 1;
    out = lexicon.rule_transcription;
    if (k <= 0) return 0;
    long i = find_entry(lexicon, prepared, k);
    if (i < 0) return 4;
    if (!apply_script(lexicon, static_cast<std::size_t>(i), out)) {
        out.clear();
        return 1;
    }
    lexicon.current_entry = i;
    lexicon.pronunciation_number = k;
    return 0;
}

int lex_next_pronunciation(pron_lexicon& lexicon, phone_string& out) {
    out.clear();
    if (!lexicon.has_current_word) return 1;
    long next;
    if (lexicon.current_entry < 0) {
        next = find_entry(lexicon, lexicon.current_word, 1);
    } else {
        next = lexicon.current_entry + 1;
        if (static_cast<std::size_t>(next) >= lexicon.entries.size() ||
            !same_word(lexicon, static_cast<std::size_t>(next), lexicon.current_word))
            next = -1;
    }
    if (next < 0) return 4;
    if (!apply_script(lexicon, static_cast<std::size_t>(next), out)) {
        out.clear();
        return 1;
    }
    lexicon.current_entry = next;
    ++lexicon.pronunciation_number;
    return 0;
}

int lex_count_pronunciations(pron_lexicon& lexicon, const std::string& word, int& count) {
    count = 0;
    std::string upper, prepared;
    if (!prepare_word(lexicon, word, upper, prepared)) return 1;
    long i = any_entry(lexicon, prepared);
    if (i < 0) return 0;
    long first = i, last = i;
    while (first > 0 && same_word(lexicon, static_cast<std::size_t>(first - 1), prepared)) --first;
    while (static_cast<std::size_t>(last + 1) < lexicon.entries.size() &&
           same_word(lexicon, static_cast<std::size_t>(last + 1), prepared))
        ++last;
    count = static_cast<int>(last - first + 1);
    return 0;
}

void lex_destroy(std::unique_ptr<pron_lexicon>& lexicon) { lexicon.reset(); }

}  // namespace netcomp
