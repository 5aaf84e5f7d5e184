// Pronunciation lexicon.
#include "netcomp/lexicon.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <new>
#include <span>
#include <string_view>
#include <unordered_map>

#include "formats/byte_order.h"
#include "formats/lexicon.h"
#include "formats/text_limits.h"
#include "netcomp/model_data.h"
#include "platform/platform.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// One entry decoded: its number, where it ends (its separator or the end of
// the data), its whole word and its resolved script (keep counts applied).
struct decoded_entry {
    std::size_t number = 0;
    std::size_t end = 0;
    std::size_t word_length = 0;
    std::size_t script_length = 0;
    char word[lf::max_word_bytes];
    // keep < 0x40 bytes kept plus at most 125 more.
    std::uint8_t script[2 * lf::max_script_length];

    std::string_view word_view() const { return std::string_view(word, word_length); }
};

// Decodes the entry at byte pos of lex.data, the one after e (whose word and
// script the share and keep counts refer to), into e. False for an entry
// whose framing breaks the format: a share longer than the word before, a
// zero byte in the word, a word longer than 255 bytes, no script head, a
// script past the entry, a keep count past the script before. The load ran
// the same checks over every entry; they run again on every decoding, so no
// decoding trusts a count. The script's operations are checked where it is
// used (script_complete).
bool decode_next(const pron_lexicon& lex, std::size_t pos, decoded_entry& e) {
    const std::uint8_t* const data = lex.data;
    const std::size_t end_of_data = lex.data_end;
    if (pos > end_of_data) return false;
    const auto* found = static_cast<const std::uint8_t*>(std::memchr(data + pos, lf::separator, end_of_data - pos));
    const std::size_t end = found ? static_cast<std::size_t>(found - data) : end_of_data;

    std::size_t p = pos, share = 0;
    if (p < end && data[p] >= lf::share_min && data[p] <= lf::share_max) {
        share = 256 - data[p];
        if (share > e.word_length) return false;
        ++p;
    }
    const std::size_t chars = p;
    while (p < end && data[p] < lf::script_head) {
        if (data[p] == 0) return false;
        ++p;
    }
    if (p >= end) return false;   // no script head
    const std::size_t word_length = share + (p - chars);
    if (word_length > lf::max_word_bytes) return false;

    const std::size_t length = data[p] - lf::script_head;
    if (p + 1 + length > end) return false;   // script runs past the entry
    std::size_t script_length;
    if (length > 0 && data[p + 1] < lf::keep_count_limit) {
        const std::size_t keep = data[p + 1];
        if (keep > e.script_length) return false;
        if (length > 1) std::memcpy(e.script + keep, data + p + 2, length - 1);
        script_length = keep + length - 1;
    } else {
        if (length > 0) std::memcpy(e.script, data + p + 1, length);
        script_length = length;
    }
    std::memcpy(e.word + share, data + chars, p - chars);
    e.word_length = word_length;
    e.script_length = script_length;
    e.end = end;
    ++e.number;
    return true;
}

// The running word and script of the load's walk. Room for 32 bytes stored
// past the longest of each (the quick path below copies in whole vectors).
struct walk_state {
    char word[lf::max_word_bytes + 32];
    std::size_t word_length = 0;
    std::uint8_t script[2 * lf::max_script_length + 32];
    std::size_t script_length = 0;
};

// Checks the framing of the entry at p (as decode_next does) and takes its
// word and script into w. Leaves p at the entry's end (its separator or the
// end of the data).
bool walk_entry(const std::uint8_t*& p, const std::uint8_t* end, walk_state& w) {
    // Word: share byte, then bytes 0x01..0x7F up to the script head.
    std::size_t length = 0;
    if (p < end && *p >= lf::share_min && *p <= lf::share_max) {
        length = 256 - *p;
        if (length > w.word_length) return false;
        ++p;
    }
    for (; p < end && *p < lf::script_head; ++p) {
        if (*p == 0 || length >= lf::max_word_bytes) return false;
        w.word[length++] = static_cast<char>(*p);
    }
    if (p >= end || *p == lf::separator) return false;   // no script head
    w.word_length = length;

    // Script: head, keep count, bytes; no separator among them.
    const std::size_t script_bytes = *p++ - lf::script_head;
    if (static_cast<std::size_t>(end - p) < script_bytes) return false;
    const std::uint8_t* const script_end = p + script_bytes;
    std::size_t s = 0;
    if (script_bytes > 0 && *p < lf::keep_count_limit) {
        s = *p++;
        if (s > w.script_length) return false;
    }
    for (; p < script_end; ++p) {
        if (*p == lf::separator) return false;   // script runs past the entry
        w.script[s++] = *p;
    }
    w.script_length = s;

    // Anything up to the separator belongs to the entry and is not read.
    if (p < end && *p != lf::separator) {
        const auto* found = static_cast<const std::uint8_t*>(std::memchr(p, lf::separator, end - p));
        p = found ? found : end;
    }
    return true;
}

// Keeps the entry just walked (number, ending at byte `end` of lex.data:
// its separator or the end of the data) as a checkpoint.
void keep_checkpoint(pron_lexicon& lex, std::size_t end, const walk_state& w) {
    lex.checkpoint_ends.push_back(static_cast<std::uint32_t>(end));
    lex.checkpoint_words.append(w.word, w.word_length);
    lex.checkpoint_word_offsets.push_back(static_cast<std::uint32_t>(lex.checkpoint_words.size()));
    lex.checkpoint_bytes.insert(lex.checkpoint_bytes.end(), w.script, w.script + w.script_length);
    lex.checkpoint_offsets.push_back(static_cast<std::uint32_t>(lex.checkpoint_bytes.size()));
}

#if defined(__SSE2__)
// The quick path's view of 64 bytes, as bits (bit i = byte i): the
// separators, and the bytes that end a word (zero or 0x80 and above).
struct block_masks {
    std::uint64_t separators = 0;
    std::uint64_t word_ends = 0;
};

block_masks masks_of(const std::uint8_t* block) {
    block_masks m;
    const __m128i separator = _mm_set1_epi8(static_cast<char>(lf::separator));
    for (unsigned i = 0; i < 64; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
        const __m128i zeros = _mm_cmpeq_epi8(bytes, _mm_setzero_si128());
        auto bits = [](__m128i v) { return std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(v))}; };
        m.separators |= bits(_mm_cmpeq_epi8(bytes, separator)) << i;
        m.word_ends |= bits(_mm_or_si128(bytes, zeros)) << i;
    }
    return m;
}

// The share count of an entry's first byte; 0 for a byte that is none.
constexpr std::array<std::uint8_t, 256> share_counts = [] {
    std::array<std::uint8_t, 256> counts{};
    for (unsigned b = lf::share_min; b <= lf::share_max; ++b) counts[b] = static_cast<std::uint8_t>(256 - b);
    return counts;
}();

// The lowest set bit of a mask that has one.
std::uint64_t lowest_bit(std::uint64_t mask) {
#if defined(__GNUC__)
    return static_cast<std::uint64_t>(__builtin_ctzll(mask));
#else
    return static_cast<std::uint64_t>(std::countr_zero(mask));
#endif
}

void copy16(void* to, const std::uint8_t* from) {
    _mm_storeu_si128(static_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
}

// The quick path of the walk. Nearly every entry is under 16 bytes: it takes
// the 64 bytes at p (an entry's start) as one block, finds its separators
// and the bytes that end a word (zero or 0x80 and above) as two bit masks,
// and walks every entry that ends with a separator inside the block without
// a branch per entry: the first byte ending the word after the optional
// share byte must be a script head (not zero: a zero byte in the word; not
// the separator: no head), the script must end before the separator, and
// the share and keep counts must lie within the word and script of the
// entry before, as walk_entry requires. The checks are gathered into one
// sign: a fault anywhere fails the walk at the block's end (or before a
// checkpoint or a long copy), as walk_entry fails at that entry; the load
// fails either way. Word and script bytes go into the slack of walk_state
// in 16-byte pieces (more only for the rare longer ones); every piece is
// read from the 96 bytes at the block, so a block starts only where 96
// bytes are left: the last entries, and any entry of 64 bytes or more, go
// to walk_entry. Leaves p at the first entry not taken (there always is
// one: the last entry ends at the end of the data, not at a separator);
// `number` counts the entries taken.
bool walk_quickly(pron_lexicon& lex, const std::uint8_t*& p, const std::uint8_t* end, walk_state& w,
                  std::size_t& number) {
    constexpr std::ptrdiff_t block_bytes = 64, read_bytes = block_bytes + 32;
    const std::uint8_t* const data = lex.data;
    std::uint64_t word_length = w.word_length, script_length = w.script_length;
    const std::uint8_t* block = p;
    while (end - block >= read_bytes) {
        const block_masks m = masks_of(block);
        std::uint64_t separators = m.separators;
        if (separators == 0) break;   // an entry of 64 bytes or more
        const std::uint64_t word_ends = m.word_ends;
        const auto block_offset = static_cast<std::uint32_t>(block - data);
        // Offsets into the block; 64-bit throughout, as they index bytes.
        std::uint64_t start = 0;
        // Negative once an entry breaks the framing.
        std::int64_t checks = 0;
        do {
            const std::uint64_t entry_end = lowest_bit(separators);
            separators &= separators - 1;
            const std::uint64_t share = share_counts[block[start]];
            const std::uint64_t word_start = start + (share != 0);   // at most entry_end
            // The first byte from there that is zero or 0x80 and above:
            // the script head, unless it is zero or the separator.
            const std::uint64_t head = word_start + lowest_bit(word_ends >> word_start);
            const std::int64_t script_bytes = std::int64_t{block[head]} - lf::script_head;
            const std::uint64_t keep_byte = block[head + 1];
            // A keep count: a script of a byte or more whose first is below 0x40.
            const std::uint64_t kept =
                ((keep_byte - lf::keep_count_limit) & (0 - static_cast<std::uint64_t>(script_bytes))) >> 63;
            const std::uint64_t keep = keep_byte & (0 - kept);
            // A zero head makes script_bytes negative; a separator as the
            // head (entry_end) leaves no room for its 127 bytes.
            checks |= script_bytes | static_cast<std::int64_t>(word_length - share) |
                      static_cast<std::int64_t>(entry_end - head - 1 - static_cast<std::uint64_t>(script_bytes)) |
                      static_cast<std::int64_t>(script_length - keep);
            // share <= 127 and keep <= 63 whatever the checks say, and a
            // script head that is none makes added_bytes large: the pieces
            // stay in walk_state and in the 96 bytes.
            const std::uint64_t word_bytes = head - word_start;
            const std::uint64_t added = head + 1 + kept;
            const std::uint64_t added_bytes = static_cast<std::uint64_t>(script_bytes) - kept;
            copy16(w.word + share, block + word_start);
            copy16(w.script + keep, block + added);
            if ((word_bytes | added_bytes) > 16) {
                if (checks < 0) return false;
                for (std::uint64_t i = 16; i < word_bytes; i += 16) copy16(w.word + share + i, block + word_start + i);
                for (std::uint64_t i = 16; i < added_bytes; i += 16) copy16(w.script + keep + i, block + added + i);
            }
            word_length = share + word_bytes;
            script_length = keep + added_bytes;
            if (number % script_checkpoint_interval == 0) {
                if (checks < 0) return false;
                w.word_length = word_length;
                w.script_length = script_length;
                keep_checkpoint(lex, block_offset + entry_end, w);
            }
            ++number;
            start = entry_end + 1;
        } while (separators != 0);
        if (checks < 0) return false;
        block += start;
    }
    w.word_length = word_length;
    w.script_length = script_length;
    p = block;
    return true;
}
#endif

// Walks every entry of LNG-12.bin's data (from byte `first` of lex.data,
// `size` bytes) checking the framing decode_next checks, and keeps the
// checkpoints. This one pass over the mapped bytes is the whole cost of a
// load: it follows the running word and script only by the bytes each entry
// adds (a checkpoint needs them whole) and checks no script's operations.
bool index_entries(pron_lexicon& lex, std::size_t first, std::size_t size) {
    lex.entry_count = 0;
    lex.data_end = first + size;
    lex.checkpoint_ends.clear();
    lex.checkpoint_word_offsets.assign(1, 0);
    lex.checkpoint_words.clear();
    lex.checkpoint_offsets.assign(1, 0);
    lex.checkpoint_bytes.clear();
    if (size == 0) return true;
    if (lex.data[first] != lf::separator) return false;
    if (size == 1) return true;
    // Room for the checkpoints at once, so that they are never copied while
    // they grow: at most one per 64 entries of two bytes or more; a word and
    // script kept per some hundreds of bytes of entries, so a sixteenth of
    // the data is ample for either. Pages of the room that stay empty are
    // never touched.
    const std::size_t most = size / (2 * script_checkpoint_interval) + 1;
    lex.checkpoint_ends.reserve(most);
    lex.checkpoint_word_offsets.reserve(most + 1);
    lex.checkpoint_offsets.reserve(most + 1);
    lex.checkpoint_words.reserve(size / 16);
    lex.checkpoint_bytes.reserve(size / 16);

    const std::uint8_t* const data = lex.data;
    const std::uint8_t* const end = data + lex.data_end;
    const std::uint8_t* p = data + first + 1;
    walk_state w;
    std::size_t number = 0;   // entries walked
    for (;;) {
#if defined(__SSE2__)
        if (!walk_quickly(lex, p, end, w, number)) return false;
#endif
        if (!walk_entry(p, end, w)) return false;
        if (number % script_checkpoint_interval == 0) keep_checkpoint(lex, static_cast<std::size_t>(p - data), w);
        ++number;
        if (p >= end) break;
        ++p;   // the separator
    }
    lex.entry_count = number;
    return true;
}

// Checkpoint c decoded.
void checkpoint_entry(const pron_lexicon& lex, std::size_t c, decoded_entry& e) {
    e.number = c * script_checkpoint_interval;
    e.end = lex.checkpoint_ends[c];
    e.word_length = lex.checkpoint_word_offsets[c + 1] - lex.checkpoint_word_offsets[c];
    std::memcpy(e.word, lex.checkpoint_words.data() + lex.checkpoint_word_offsets[c], e.word_length);
    e.script_length = lex.checkpoint_offsets[c + 1] - lex.checkpoint_offsets[c];
    // An empty script leaves the byte store empty, and memcpy must not be
    // handed its null data pointer even for no bytes.
    if (e.script_length > 0)
        std::memcpy(e.script, lex.checkpoint_bytes.data() + lex.checkpoint_offsets[c], e.script_length);
}

}  // namespace

// The blocks of entries between two checkpoints that look-ups have asked
// for, each decoded once and kept compactly: the words and scripts of its
// entries one after the other in one string.
struct pron_lexicon::decoded_blocks {
    struct entry {
        std::size_t end;              // its separator or the end of the data
        std::uint32_t word, script;   // offsets into bytes; the script follows the word
        std::uint16_t word_length, script_length;
    };
    struct block {
        std::vector<entry> entries;   // from the checkpoint on; fewer when one does not decode
        std::string bytes;
    };
    std::unordered_map<std::size_t, block> blocks;   // by checkpoint
    std::string scratch;   // a block's bytes while it is decoded, reused
};

namespace {

// An entry as decoded: valid while the lexicon is.
struct entry_view {
    std::size_t number = 0;
    std::size_t end = 0;
    std::string_view word;
    span script{nullptr, 0};

    std::string_view word_view() const { return word; }
};

const pron_lexicon::decoded_blocks::block& decoded_block(const pron_lexicon& lex, std::size_t c) {
    if (!lex.blocks) lex.blocks = std::make_shared<pron_lexicon::decoded_blocks>();
    auto [found, added] = lex.blocks->blocks.try_emplace(c);
    pron_lexicon::decoded_blocks::block& block = found->second;
    if (!added) return block;
    decoded_entry e;
    checkpoint_entry(lex, c, e);
    const std::size_t last = std::min(lex.entry_count, (c + 1) * script_checkpoint_interval);
    // Decoded into the reused scratch, then copied once at its size: a block
    // kept for the run never grows (and is never copied) in fresh memory.
    std::string& bytes = lex.blocks->scratch;
    bytes.clear();
    block.entries.reserve(last - e.number);
    for (;;) {
        const auto at = static_cast<std::uint32_t>(bytes.size());
        bytes.append(e.word, e.word_length);
        bytes.append(reinterpret_cast<const char*>(e.script), e.script_length);
        block.entries.push_back({e.end, at, static_cast<std::uint32_t>(at + e.word_length),
                                 static_cast<std::uint16_t>(e.word_length), static_cast<std::uint16_t>(e.script_length)});
        // The load checked the framing of every entry, so the decoding does
        // not fail; should it all the same, the block ends there.
        if (e.number + 1 >= last || !decode_next(lex, e.end + 1, e)) break;
    }
    block.bytes = bytes;
    return block;
}

// Entry i (below lex.entry_count); should it not decode, the last entry of
// its block that does.
entry_view entry_at(const pron_lexicon& lex, std::size_t i) {
    const std::size_t c = i / script_checkpoint_interval;
    const auto& block = decoded_block(lex, c);
    const std::size_t offset = std::min(i - c * script_checkpoint_interval, block.entries.size() - 1);
    const auto& e = block.entries[offset];
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(block.bytes.data());
    return {c * script_checkpoint_interval + offset, e.end,
            std::string_view(block.bytes.data() + e.word, e.word_length), span{bytes + e.script, e.script_length}};
}

bool same_word(const pron_lexicon& lex, std::size_t i, const std::string& word) {
    return lf::compare_words(entry_at(lex, i).word_view(), word) == 0;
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

// Applies the edit script of entry i to the rule transcription. False for a
// script that does not fit the transcription, and for a damaged one.
bool apply_script(const pron_lexicon& lex, std::size_t i, phone_string& out) {
    const span script = entry_at(lex, i).script;
    const phone_string& rule = lex.rule_transcription;
    out.clear();
    if (!script_complete(script, static_cast<std::size_t>(lex.phone_count))) return false;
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

// The first entry whose word does not sort before the word, when it is that
// word; -1 otherwise. A binary search over the checkpoints, then a walk
// through the entries after the last checkpoint before the word.
long any_entry(const pron_lexicon& lex, const std::string& word) {
    const std::size_t checkpoints = lex.checkpoint_ends.size();
    std::size_t low = 0, high = checkpoints;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const std::string_view checkpoint_word(lex.checkpoint_words.data() + lex.checkpoint_word_offsets[middle],
                                               lex.checkpoint_word_offsets[middle + 1] -
                                                   lex.checkpoint_word_offsets[middle]);
        if (lf::compare_words(checkpoint_word, word) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    // Checkpoint low is the first not before the word; the entry sought is
    // after checkpoint low - 1 or is checkpoint low itself.
    if (low == 0) {
        if (checkpoints == 0) return -1;
        return lf::compare_words(entry_at(lex, 0).word, word) == 0 ? 0 : -1;
    }
    // In the block after checkpoint low - 1 (sorted like the whole), the
    // first entry not before the word.
    const std::size_t first = (low - 1) * script_checkpoint_interval;
    const auto& block = decoded_block(lex, low - 1);
    std::size_t below = 0, above = block.entries.size();
    while (below < above) {
        const std::size_t middle = below + (above - below) / 2;
        const auto& m = block.entries[middle];
        if (lf::compare_words(std::string_view(block.bytes.data() + m.word, m.word_length), word) < 0)
            below = middle + 1;
        else
            above = middle;
    }
    std::size_t n = first + below;
    if (below == block.entries.size()) {
        // Every entry of the block sorts before the word: the next one is
        // checkpoint low, unless the block ended with the data or with an
        // entry that does not decode.
        if (n >= lex.entry_count || below < script_checkpoint_interval) return -1;
    }
    return lf::compare_words(entry_at(lex, n).word, word) == 0 ? static_cast<long>(n) : -1;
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
        if (static_cast<std::size_t>(i + 1) >= lexicon.entry_count) return -1;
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

        // Entry positions are 32-bit.
        lexicon.data = nullptr;
        lexicon.data_end = 0;
        lexicon.entry_count = 0;
        if (!lexicon.file.open(base + lf::entries_file, 0xFFFFFFFFu)) return 1;
        lexicon.data = lexicon.file.data();
        const std::span<const std::uint8_t> data(lexicon.data, lexicon.file.size());
        const auto size = formats::read_u32_le(data, 0);
        if (!size || *size > data.size() - 4) return 1;
        if (!index_entries(lexicon, 4, *size)) return 1;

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
        if (static_cast<std::size_t>(next) >= lexicon.entry_count ||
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
    while (static_cast<std::size_t>(last + 1) < lexicon.entry_count &&
           same_word(lexicon, static_cast<std::size_t>(last + 1), prepared))
        ++last;
    count = static_cast<int>(last - first + 1);
    return 0;
}

void lex_destroy(std::unique_ptr<pron_lexicon>& lexicon) { lexicon.reset(); }

bool lex_scripts_intact(const pron_lexicon& lexicon, const std::vector<std::string>& words) {
    const std::size_t phone_count = static_cast<std::size_t>(lexicon.phone_count);
    std::string upper, prepared;
    for (const std::string& word : words) {
        // A word that cannot be prepared has no entry to look up.
        if (!prepare_word(lexicon, word, upper, prepared)) continue;
        const long found = find_entry(lexicon, prepared, 1);
        if (found < 0) continue;
        for (auto n = static_cast<std::size_t>(found); n < lexicon.entry_count; ++n) {
            const entry_view e = entry_at(lexicon, n);
            if (e.number != n || lf::compare_words(e.word, prepared) != 0) break;
            if (!script_complete(e.script, phone_count)) return false;
        }
    }
    return true;
}

}  // namespace netcomp
