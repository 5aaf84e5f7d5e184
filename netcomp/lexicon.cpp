// Pronunciation lexicon.
#include "netcomp/lexicon.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <new>
#include <optional>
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

// The scripts checked and applied lie in decoded blocks, which keep this
// many bytes (zeros) past their last script: a script is read 16 bytes at
// a time from any of its bytes.
constexpr std::size_t script_slack_bytes = 16;

// Every substitute and insert needs its phone byte, and that byte must name a
// phone of LNG-13.bin: a code past the list would take the boundary phone's
// place or none.
bool script_complete(span script, std::size_t phone_count) {
    const std::uint8_t* const bytes = script.bytes;
    const std::size_t size = script.size;
    std::size_t s = 0;
#if defined(__SSE2__)
    // Most scripts are substitutes and inserts (with the rules off every
    // script spells its phones out by insertions): 16 bytes at a time, as
    // eight 16-bit lanes of operation and phone byte, while all eight are
    // such an operation with a phone LNG-13.bin names (at the end, all
    // lanes the script fills, when it ends with a whole pair). The first
    // lane that is not leaves the rest to the byte loop, from that group on.
    const __m128i count = _mm_set1_epi16(static_cast<short>(phone_count));
    while (s < size) {
        const std::size_t left = size - s;
        const int lanes = left >= 16 ? 0x5555 : left % 2 == 0 ? 0x5555 & ((1 << left) - 1) : 0;
        const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + s));
        // Bit 7 of each lane: the operation's top two bits differ.
        const __m128i kinds = _mm_xor_si128(pairs, _mm_slli_epi16(pairs, 1));
        const __m128i named = _mm_cmplt_epi16(_mm_srli_epi16(pairs, 8), count);
        if (lanes == 0 || (_mm_movemask_epi8(_mm_and_si128(kinds, named)) & lanes) != lanes) break;
        s += std::min<std::size_t>(left, 16);
    }
#endif
    while (s < size) {
        // Substitute (01) and insert (10): the top two bits differ.
        const unsigned op = bytes[s];
        if (((op ^ (op << 1)) & 0x80) != 0) {
            if (s + 1 >= size || bytes[s + 1] >= phone_count) return false;
            s += 2;
        } else {
            s += 1;
        }
    }
    return true;
}

// The running word and script of a segment's walk. Room for 32 bytes stored
// past the longest of each (the quick path below copies in whole vectors).
struct walk_state {
    char word[lf::max_word_bytes + 32];
    std::size_t word_length = 0;
    std::uint8_t script[2 * lf::max_script_length + 32];
    std::size_t script_length = 0;
};


// Checks the framing of the entry at p and takes its
// word and script into w. Leaves p at the entry's end (its separator or the
// end of the data); kept is the script's keep count (0 without one).
bool walk_entry(const std::uint8_t*& p, const std::uint8_t* end, walk_state& w, std::size_t& kept) {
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
    kept = 0;
    if (script_bytes > 0 && *p < lf::keep_count_limit) {
        s = *p++;
        if (s > w.script_length) return false;
        kept = s;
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

// The quick path of a walk over entries. Nearly every entry is under 64
// bytes: it takes the 64 bytes at p (an entry's start) as one block, finds
// its separators and the bytes that end a word (zero or 0x80 and above) as
// two bit masks, and walks every entry that ends with a separator inside the
// block without a branch per entry: the first byte ending the word after the
// optional share byte must be a script head (not zero: a zero byte in the
// word; not the separator: no head), the script must end before the
// separator, and the share and keep counts must lie within the word and
// script of the entry before, as walk_entry requires. The checks are
// gathered into one sign: a fault anywhere fails the walk at the block's end
// (or before an entry is handed on or a long copy), as walk_entry fails at
// that entry; the segment is damaged either way. Word and script bytes go
// into the slack of walk_state in pieces of 16 bytes for the word and 32 for
// the script (more only for the rare longer ones; a script spelled out by
// insertions takes two bytes a phone); every piece is read from the 112
// bytes at the block, so a block starts only where 112 bytes are left: the
// last entries, and any entry of 64 bytes or more, go to walk_entry. Only
// separators before `stop` (the offset of the separator that ends the
// segment, or of the end of the data) count, so the walk stays inside the
// segment. Leaves p at the first entry not taken (there always is one: the
// segment's last); `number` counts the entries taken and `unknown` shrinks
// to the smallest keep count taken. A segment's walk (every_entry false)
// hands every script_checkpoint_interval-th entry to take(offset of its end,
// w, unknown); a block's decoding (every_entry true) hands every entry and
// stops once `number` reaches `last`.
template <bool every_entry, typename Take>
bool walk_quickly(const std::uint8_t* data, const std::uint8_t*& p, const std::uint8_t* end, std::size_t stop,
                  walk_state& w, std::size_t& number, std::uint64_t& unknown, std::size_t last, Take&& take) {
    constexpr std::ptrdiff_t block_bytes = 64, read_bytes = block_bytes + 48;
    std::uint64_t word_length = w.word_length, script_length = w.script_length;
    const std::uint8_t* block = p;
    while (end - block >= read_bytes) {
        const block_masks m = masks_of(block);
        std::uint64_t separators = m.separators;
        const auto room = stop - static_cast<std::size_t>(block - data);   // bytes left in the segment
        if (room < 64) separators &= (std::uint64_t{1} << room) - 1;
        if (separators == 0) break;   // an entry of 64 bytes or more, or the segment's last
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
            unknown = std::min(unknown, keep);
            // A zero head makes script_bytes negative; a separator as the
            // head (entry_end) leaves no room for its 127 bytes.
            checks |= script_bytes | static_cast<std::int64_t>(word_length - share) |
                      static_cast<std::int64_t>(entry_end - head - 1 - static_cast<std::uint64_t>(script_bytes)) |
                      static_cast<std::int64_t>(script_length - keep);
            // share <= 127 and keep <= 63 whatever the checks say (the
            // pieces stay in walk_state; head <= 63, so they stay in the 112
            // bytes), and a script head that is none makes added_bytes large.
            const std::uint64_t word_bytes = head - word_start;
            const std::uint64_t added = head + 1 + kept;
            const std::uint64_t added_bytes = static_cast<std::uint64_t>(script_bytes) - kept;
            copy16(w.word + share, block + word_start);
            copy16(w.script + keep, block + added);
            copy16(w.script + keep + 16, block + added + 16);
            if ((word_bytes > 16) | (added_bytes > 32)) {
                if (checks < 0) return false;
                for (std::uint64_t i = 16; i < word_bytes; i += 16) copy16(w.word + share + i, block + word_start + i);
                for (std::uint64_t i = 32; i < added_bytes; i += 16) copy16(w.script + keep + i, block + added + i);
            }
            word_length = share + word_bytes;
            script_length = keep + added_bytes;
            start = entry_end + 1;
            if constexpr (every_entry) {
                if (checks < 0) return false;
                w.word_length = word_length;
                w.script_length = script_length;
                take(block_offset + entry_end, w, unknown);
                if (++number == last) {
                    p = block + start;
                    return true;
                }
            } else {
                if (number % script_checkpoint_interval == 0) {
                    if (checks < 0) return false;
                    w.word_length = word_length;
                    w.script_length = script_length;
                    take(block_offset + entry_end, w, unknown);
                }
                ++number;
            }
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


// How a walk over entries ended: an entry failed (or the last one ran past
// the segment's end), the segment's last entry was taken, or `last` was
// reached before it.
enum class walked { damaged, ended, full };

// Walks the entries from p (an entry's start, entry `number` of its
// segment) up to the one that ends at `stop` (the separator before the next
// anchor, or the end of the data), checking the framing of each: the quick
// path where it can, walk_entry for the rest. Hands the entries on as
// walk_quickly does; with every_entry it stops once `number` reaches `last`
// (above `number` on the call), p at the next entry.
template <bool every_entry, typename Take>
walked walk_entries(const std::uint8_t* data, const std::uint8_t*& from, const std::uint8_t* end, std::size_t stop,
                    walk_state& w, std::size_t& walked_number, std::uint64_t& walked_unknown, std::size_t last,
                    Take&& take) {
    // Kept in locals, so they stay in registers through the walk.
    const std::uint8_t* p = from;
    std::size_t number = walked_number;
    std::uint64_t unknown = walked_unknown;
    const auto finish = [&](walked how) {
        from = p;
        walked_number = number;
        walked_unknown = unknown;
        return how;
    };
    for (;;) {
#if defined(__SSE2__)
        if (!walk_quickly<every_entry>(data, p, end, stop, w, number, unknown, last, take))
            return finish(walked::damaged);
        if (every_entry && number == last) return finish(walked::full);
#endif
        std::size_t kept = 0;
        if (!walk_entry(p, end, w, kept)) return finish(walked::damaged);
        unknown = std::min<std::uint64_t>(unknown, kept);
        const auto at = static_cast<std::size_t>(p - data);
        if (every_entry || number % script_checkpoint_interval == 0) take(at, w, unknown);
        ++number;
        if (at >= stop) return finish(at == stop ? walked::ended : walked::damaged);
        ++p;   // the separator
        if (every_entry && number == last) return finish(walked::full);
    }
}

// Copies n bytes in pieces of 16: up to 15 bytes past them are read and
// written, which both sides have room for.
void copy_in_pieces(char* to, const void* from, std::size_t n) {
    const auto* bytes = static_cast<const char*>(from);
    std::memcpy(to, bytes, 16);
    for (std::size_t i = 16; i < n; i += 16) std::memcpy(to + i, bytes + i, 16);
}

// The entries of LNG-12.bin's data (from byte `first` of lex.data, its
// separator, to lex.data_end) that begin a segment: the first entry, and every
// entry after a separator whose first byte is no share byte (below 0x81, or a
// separator again: an empty entry, which the segment's walk refuses). Only
// bytes are compared: nothing is decoded or checked here.
void find_anchors(pron_lexicon& lex, std::size_t first) {
    lex.anchors.clear();
    const std::uint8_t* const data = lex.data;
    const std::size_t end = lex.data_end;
    std::size_t i = first + 1;
    if (i >= end) return;
    // A few hundred anchors in a lexicon of megabytes; the room grows when
    // there are more.
    lex.anchors.reserve((end - i) / 4096 + 16);
    lex.anchors.push_back(static_cast<std::uint32_t>(i));
    ++i;
    const auto anchor = [&](std::size_t at) {
        const std::uint8_t b = data[at];
        return data[at - 1] == lf::separator && !(b >= lf::share_min && b <= lf::share_max);
    };
#if defined(__SSE2__)
    // 64 bytes at a time: a byte after a separator that is no share byte
    // (as signed bytes, share bytes are -127..-2).
    const __m128i separator = _mm_set1_epi8(static_cast<char>(lf::separator));
    const __m128i minus_two = _mm_set1_epi8(-2);
    const __m128i lowest = _mm_set1_epi8(static_cast<char>(0x80));
    const auto starts = [&](std::size_t at) {
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at - 1));
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const __m128i no_share = _mm_or_si128(_mm_cmpgt_epi8(bytes, minus_two), _mm_cmpeq_epi8(bytes, lowest));
        return _mm_and_si128(_mm_cmpeq_epi8(before, separator), no_share);
    };
    for (; end - i >= 64; i += 64) {
        const __m128i a = starts(i), b = starts(i + 16), c = starts(i + 32), d = starts(i + 48);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) continue;
        std::uint64_t mask = std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(a))} |
                             std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(b))} << 16 |
                             std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(c))} << 32 |
                             std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(d))} << 48;
        for (; mask != 0; mask &= mask - 1) lex.anchors.push_back(static_cast<std::uint32_t>(i + lowest_bit(mask)));
    }
#endif
    for (; i < end; ++i)
        if (anchor(i)) lex.anchors.push_back(static_cast<std::uint32_t>(i));
}

// An anchor's word as the bytes say it: up to the first byte that is zero or
// 0x80 and above, at most a word's length (the walk of its segment checks
// the rest).
std::string_view anchor_word(const pron_lexicon& lex, std::size_t s, std::size_t most_bytes = lf::max_word_bytes + 1) {
    const std::size_t start = lex.anchors[s];
    const std::size_t most = std::min(lex.data_end - start, most_bytes);
    std::size_t n = 0;
    while (n < most && lex.data[start + n] != 0 && lex.data[start + n] < lf::script_head) ++n;
    return std::string_view(reinterpret_cast<const char*>(lex.data + start), n);
}

// The first sort_key_bytes bytes of a word as one number, with bit 0 set (0
// stands for a key not yet made): each byte turned so that unsigned order is
// the words' signed order, the bytes past the word 0. Where two words' keys
// differ, the words sort as the keys do: up to the first byte in which the
// keys differ the words agree, or one of them ended where the other has the
// byte -128 (the lowest), so it is the shorter and sorts first, as its key
// does. Equal keys leave the order to the bytes.
constexpr std::size_t sort_key_bytes = 7;
std::uint64_t byte_swapped(std::uint64_t x) {
#if defined(__GNUC__)
    return __builtin_bswap64(x);
#else
    std::uint64_t y = 0;
    for (int i = 0; i < 8; ++i, x >>= 8) y = y << 8 | (x & 0xFF);
    return y;
#endif
}
std::uint64_t sort_key(std::string_view word) {
    if (word.size() > sort_key_bytes) {
        // The first eight bytes in one load, the first in the top byte; the
        // eighth gives way to bit 0.
        std::uint64_t bytes;
        std::memcpy(&bytes, word.data(), sizeof bytes);
        if constexpr (std::endian::native == std::endian::little) bytes = byte_swapped(bytes);
        return ((bytes ^ 0x8080808080808080u) & ~std::uint64_t{0xFF}) | 1;
    }
    std::uint64_t key = 1;
    const std::size_t n = std::min(word.size(), sort_key_bytes);
    for (std::size_t i = 0; i < n; ++i)
        key |= std::uint64_t{static_cast<std::uint8_t>(static_cast<std::uint8_t>(word[i]) ^ 0x80)} << (56 - 8 * i);
    return key;
}

// Whether anchor s's word sorts before the word: compare_words on the bytes
// as they lie, stopping at the first that differs.
bool anchor_before(const pron_lexicon& lex, std::size_t s, std::string_view word) {
    const std::uint8_t* const bytes = lex.data + lex.anchors[s];
    const std::size_t most = std::min(lex.data_end - lex.anchors[s], lf::max_word_bytes + 1);
    for (std::size_t i = 0;; ++i) {
        const bool ended = i >= most || bytes[i] == 0 || bytes[i] >= lf::script_head;
        if (i >= word.size()) return false;   // the word is a prefix of the anchor's, or the same
        if (ended) return true;               // the anchor's word is a prefix of the word
        const auto a = static_cast<signed char>(bytes[i]), b = static_cast<signed char>(word[i]);
        if (a != b) return a < b;
    }
}

}  // namespace

// The segments and blocks of entries that look-ups have asked for.
struct pron_lexicon::decoded_segments {
    // Entry k * script_checkpoint_interval of a segment: where it ends, its
    // word and its script (offsets into bytes).
    struct checkpoint {
        std::uint32_t end;
        std::uint32_t word;
        std::uint32_t script;   // follows the word
        std::uint8_t word_length, script_length;
        std::uint8_t unknown;   // leading script bytes that come from before the segment
    };
    // The entries from a checkpoint up to the next, decoded once and kept
    // compactly in one piece of the arena below: this header, a sort key
    // per entry, an entry record per entry, then the words and scripts one
    // after the other, and script_slack_bytes of zeros. A block holds at
    // most 64 entries of at most 255 + 188 bytes, so offsets within it fit
    // 16 bits.
    struct entry {
        std::uint16_t word;           // offset of the word in the block's bytes; the script follows it
        std::uint8_t word_length, script_length;
        std::uint8_t unknown;         // leading script bytes from before the segment
    };
    // The scripts' unknown bytes are filled in once a script is asked for
    // (a search needs the words only). The sort keys (sort_key of each
    // word) are made when a search first compares with the entry: a run
    // searches a block of a small lexicon for many words, the same middle
    // entries each time, and a block of a large one for a word or two.
    struct alignas(std::uint64_t) block {
        std::uint16_t count = 0;      // entries
        std::uint8_t unknown = 0;     // the most of any entry: its first's
        bool resolved = false;

        std::uint64_t* keys() { return reinterpret_cast<std::uint64_t*>(this + 1); }   // 0: not made yet
        entry* entries() { return reinterpret_cast<entry*>(keys() + count); }
        const entry* entries() const {
            return reinterpret_cast<const entry*>(reinterpret_cast<const std::uint64_t*>(this + 1) + count);
        }
        char* bytes() { return reinterpret_cast<char*>(entries() + count); }
        const char* bytes() const { return reinterpret_cast<const char*>(entries() + count); }
        std::string_view word(std::size_t i) const {
            return std::string_view(bytes() + entries()[i].word, entries()[i].word_length);
        }
    };
    static_assert(alignof(entry) <= alignof(std::uint64_t) && sizeof(block) % alignof(std::uint64_t) == 0);
    // Blocks are carved from chunks of this size (a larger block gets a
    // chunk of its own): pages are touched as blocks fill them, a block
    // costs no allocation of its own, and once dropped the chunks are small
    // enough for the tables made after them to fill (larger ones left holes
    // that sent those tables to fresh pages).
    static constexpr std::size_t chunk_bytes = 16 * 1024;
    struct chunk_deleter {
        void operator()(char* bytes) const { ::operator delete(bytes); }
    };
    std::vector<std::unique_ptr<char, chunk_deleter>> chunks;
    std::size_t chunk_used = 0, chunk_size = 0;   // of the last chunk
    // A segment walked once: its framing checked, its entries counted. The
    // script of its first entry may keep bytes of the previous segment's
    // last script; so may every later script that keeps as many, and the
    // first `unknown` bytes of such a script are not known from the segment
    // alone. They are taken from `prefix` (the leading bytes of the previous
    // segment's last script, resolved when a look-up needs them).
    struct segment {
        bool damaged = false;
        std::uint32_t count = 0;               // entries
        std::uint32_t first_checkpoint = 0;    // into checkpoints (and blocks)
        std::uint32_t checkpoint_count = 0;
        std::uint32_t last_script = 0;         // offset into bytes
        std::uint8_t last_script_length = 0;
        std::uint8_t lead_keep = 0;            // the keep count of its first entry (0: none)
        std::uint8_t last_unknown = 0;         // unknown leading bytes of its last script
        std::string prefix;
    };
    std::vector<std::unique_ptr<segment>> segments;   // by anchor, once walked
    // The checkpoints of all walked segments one after the other, their
    // blocks once decoded, and the bytes of their words and scripts (and of
    // the segments' last scripts). Room is set aside once: pages of it that
    // stay empty are never touched, and nothing is copied while it grows.
    std::vector<checkpoint> checkpoints;
    std::vector<block*> blocks;
    std::string bytes;
    // A block's bytes while it is decoded, reused (made once, not cleared).
    std::unique_ptr<char[]> scratch;
    std::vector<std::pair<std::size_t, std::size_t>> chain;   // reused by resolve_prefix
    // The first entries lex_scripts_intact found, word by word: a run looks
    // the same words up next, in the same order, and need not search again.
    struct first_found {
        std::uint32_t segment = none, index = 0;
        static constexpr std::uint32_t none = 0xFFFFFFFFu;   // missing, or no entry to look for
    };
    std::vector<first_found> found;
    std::size_t next_found = 0;   // where the next look-up starts
    // The sort keys of the anchors' words (0 until a search needs one).
    std::vector<std::uint64_t> anchor_keys;
};

namespace {

using segments_cache = pron_lexicon::decoded_segments;

segments_cache& new_cache(const pron_lexicon& lex) {
    lex.segments = std::make_shared<segments_cache>();
    segments_cache& cache = *lex.segments;
    cache.segments.resize(lex.anchors.size());
    cache.anchor_keys.resize(lex.anchors.size());
    // A checkpoint per segment and per 64 entries of two bytes or more; a
    // word and script kept per some hundreds of bytes of entries.
    const std::size_t most = lex.data_end / (2 * script_checkpoint_interval) + lex.anchors.size() + 1;
    cache.checkpoints.reserve(most);
    cache.blocks.reserve(most);
    cache.bytes.reserve(lex.data_end / 16 + 256);
    return cache;
}

inline segments_cache& cache_of(const pron_lexicon& lex) { return lex.segments ? *lex.segments : new_cache(lex); }

// Where segment s ends: the separator before the next anchor, or the end of
// the data.
std::size_t segment_stop(const pron_lexicon& lex, std::size_t s) {
    return s + 1 < lex.anchors.size() ? lex.anchors[s + 1] - 1 : lex.data_end;
}

// A block of entries while it is decoded: the entry records here, the words
// and scripts in the cache's reused scratch; then copied once at its size
// into the arena, so a block kept for the run never grows (and is never
// copied) in fresh memory.
struct block_builder {
    // The walk keeps every entry's word within 255 bytes and its script
    // within 188 (a keep count below 64, at most 125 bytes after it): a
    // block's bytes stay below 64 * 443, and the scratch has room for the
    // pieces copied past them.
    static constexpr std::size_t most_bytes = script_checkpoint_interval * (lf::max_word_bytes + 188) + 16;

    char* bytes;
    std::size_t used = 0, count = 0;
    std::array<segments_cache::entry, script_checkpoint_interval> entries;

    explicit block_builder(segments_cache& cache) {
        if (!cache.scratch) cache.scratch.reset(new char[most_bytes]);
        bytes = cache.scratch.get();
    }

    // Takes the next entry (at most script_checkpoint_interval of them).
    void take(const walk_state& at, std::uint64_t unknown) {
        entries[count++] = {static_cast<std::uint16_t>(used), static_cast<std::uint8_t>(at.word_length),
                            static_cast<std::uint8_t>(at.script_length), static_cast<std::uint8_t>(unknown)};
        copy_in_pieces(bytes + used, at.word, at.word_length);
        used += at.word_length;
        copy_in_pieces(bytes + used, at.script, at.script_length);
        used += at.script_length;
    }

    // The block in the arena; `unknown` is its first entry's.
    segments_cache::block* place(segments_cache& cache, std::uint8_t unknown) const {
        const std::size_t size = sizeof(segments_cache::block) +
                                 count * (sizeof(std::uint64_t) + sizeof(segments_cache::entry)) + used +
                                 script_slack_bytes;
        const std::size_t aligned =
            (size + alignof(segments_cache::block) - 1) & ~(alignof(segments_cache::block) - 1);
        if (cache.chunks.empty() || cache.chunk_size - cache.chunk_used < aligned) {
            const std::size_t chunk = std::max(segments_cache::chunk_bytes, aligned);
            cache.chunks.reserve(cache.chunks.size() + 1);
            cache.chunks.emplace_back(static_cast<char*>(::operator new(chunk)));
            cache.chunk_size = chunk;
            cache.chunk_used = 0;
        }
        char* const room = cache.chunks.back().get() + cache.chunk_used;
        cache.chunk_used += aligned;
        auto* block = new (room) segments_cache::block;
        block->count = static_cast<std::uint16_t>(count);
        std::fill_n(block->keys(), count, std::uint64_t{0});
        std::memcpy(static_cast<void*>(block->entries()), entries.data(), count * sizeof(segments_cache::entry));
        if (used > 0) std::memcpy(block->bytes(), bytes, used);
        std::memset(block->bytes() + used, 0, script_slack_bytes);
        block->unknown = unknown;
        block->resolved = unknown == 0;
        return block;
    }
};

// The first block of a segment walked (from its anchor at p): every entry
// goes to the builder, the first also to keep as the first checkpoint. Out
// of the walk of a longer segment, which keeps checkpoints only.
template <typename Keep>
[[gnu::noinline]] walked walk_first_block(const std::uint8_t* data, const std::uint8_t*& p, const std::uint8_t* end,
                                          std::size_t stop, walk_state& w, std::size_t& number,
                                          std::uint64_t& unknown, block_builder& builder, Keep& keep) {
    const auto keep_and_take = [&](std::size_t entry_end, const walk_state& at, std::uint64_t unknown_bytes) {
        if (builder.count == 0) keep(entry_end, at, unknown_bytes);
        builder.take(at, unknown_bytes);
    };
    return walk_entries<true>(data, p, end, stop, w, number, unknown, script_checkpoint_interval, keep_and_take);
}

// A segment of at most this many bytes holds about a block of entries or
// fewer (a kit of a few thousand words has segments of some hundred bytes):
// its walk decodes its first block on the way, which a look-up in it needs
// next. A longer segment's walk keeps the checkpoints only (a look-up
// decodes one block of its many).
constexpr std::size_t small_segment_bytes = 2048;

// Segment s (below lex.anchors.size()) walked: the entries from anchor s up
// to the separator before anchor s + 1 (or the end of the data), each
// checked by walk_entry. Any entry that fails marks the whole segment
// damaged.
[[gnu::noinline]] segments_cache::segment& walk_segment(const pron_lexicon& lex, std::size_t s) {
    segments_cache& cache = cache_of(lex);
    cache.segments[s] = std::make_unique<segments_cache::segment>();
    segments_cache::segment& segment = *cache.segments[s];
    auto& checkpoints = cache.checkpoints;
    auto& checkpoint_bytes = cache.bytes;
    const std::size_t checkpoints_before = checkpoints.size(), bytes_before = checkpoint_bytes.size();

    const std::uint8_t* const data = lex.data;
    const std::uint8_t* const end = data + lex.data_end;
    const std::size_t stop = segment_stop(lex, s);
    walk_state w;
    // An anchor shares nothing with the word before. Its script may keep up
    // to max_keep_count bytes of the script before, which lies in the
    // previous segment: stand-ins until they are resolved, the keep count
    // checked against the real script then. The first entry of all keeps
    // nothing: there is no script before it.
    std::uint64_t unknown = 0;
    if (s > 0) {
        unknown = lf::max_keep_count;
        std::memset(w.script, 0, lf::max_keep_count);
        w.script_length = lf::max_keep_count;
    }
    // Out of line: the walk's loop keeps its state in registers.
    const auto keep = [&](std::size_t entry_end, const walk_state& at, std::uint64_t unknown_bytes)
                          __attribute__((noinline)) {
        const auto offset = static_cast<std::uint32_t>(checkpoint_bytes.size());
        checkpoint_bytes.append(at.word, at.word_length);
        checkpoint_bytes.append(reinterpret_cast<const char*>(at.script), at.script_length);
        checkpoints.push_back({static_cast<std::uint32_t>(entry_end), offset,
                                       static_cast<std::uint32_t>(offset + at.word_length),
                                       static_cast<std::uint8_t>(at.word_length),
                                       static_cast<std::uint8_t>(at.script_length),
                                       static_cast<std::uint8_t>(unknown_bytes)});
    };
    std::size_t number = 0;   // entries walked
    const std::uint8_t* p = data + lex.anchors[s];
    walked result = walked::full;
    std::optional<block_builder> first_block;
    if (stop - lex.anchors[s] <= small_segment_bytes) {
        result = walk_first_block(data, p, end, stop, w, number, unknown, first_block.emplace(cache), keep);
    }
    // The rest (all of a longer segment) keeps the checkpoints only.
    if (result == walked::full) result = walk_entries<false>(data, p, end, stop, w, number, unknown, 0, keep);
    const bool intact = result == walked::ended;
    if (!intact) {
        checkpoints.resize(checkpoints_before);
        checkpoint_bytes.resize(bytes_before);
        segment.damaged = true;
        return segment;
    }
    segment.first_checkpoint = static_cast<std::uint32_t>(checkpoints_before);
    // The first checkpoint is the first entry: its unknown bytes are its
    // keep count (at most max_keep_count; none in the first segment).
    segment.lead_keep = checkpoints[checkpoints_before].unknown;
    segment.checkpoint_count = static_cast<std::uint32_t>(checkpoints.size() - checkpoints_before);
    cache.blocks.resize(checkpoints.size());
    if (first_block) cache.blocks[checkpoints_before] = first_block->place(cache, segment.lead_keep);
    segment.count = static_cast<std::uint32_t>(number);
    segment.last_unknown = static_cast<std::uint8_t>(unknown);
    segment.last_script = static_cast<std::uint32_t>(checkpoint_bytes.size());
    segment.last_script_length = static_cast<std::uint8_t>(w.script_length);
    checkpoint_bytes.append(reinterpret_cast<const char*>(w.script), w.script_length);
    return segment;
}

// Segment s, walked on its first use. A look-up asks for its segments many
// times over; once walked, that costs a load or two here.
inline segments_cache::segment& walked_segment(const pron_lexicon& lex, std::size_t s) {
    if (lex.segments && lex.segments->segments[s]) return *lex.segments->segments[s];
    return walk_segment(lex, s);
}

// Makes the first `need` bytes of segment s's prefix known: the leading
// bytes of the last script of segment s - 1, whose own unknown bytes come
// from segment s - 2, and so on. Keep chains can run through many segments;
// the bytes needed only shrink on the way back (a script's unknown bytes are
// its keep count at most), so the chain stops at the first segment whose
// last script needs no more, and it is followed back iteratively, then
// resolved forward. False when a segment on the way is damaged or a keep
// count reaches past the script before it (or before the first entry).
bool resolve_prefix(const pron_lexicon& lex, std::size_t s, std::size_t need) {
    segments_cache& cache = cache_of(lex);
    auto& chain = cache.chain;
    chain.clear();
    std::size_t t = s;
    while (need > 0 && walked_segment(lex, t).prefix.size() < need) {
        if (t == 0) return false;
        const segments_cache::segment& before = walked_segment(lex, t - 1);
        // The first entry's keep count checked as walk_entry checks it.
        if (before.damaged || walked_segment(lex, t).lead_keep > before.last_script_length) return false;
        chain.emplace_back(t, need);
        need = std::min<std::size_t>(need, before.last_unknown);
        --t;
    }
    for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
        const auto [at, bytes] = *link;
        const segments_cache::segment& before = walked_segment(lex, at - 1);
        // Made in place: the bytes of the script before, its own unknown
        // ones taken from its prefix (as long as they are, so nothing
        // moves).
        std::string& prefix = walked_segment(lex, at).prefix;
        prefix.assign(cache.bytes, before.last_script, bytes);
        const std::size_t unknown = std::min<std::size_t>(bytes, before.last_unknown);
        prefix.replace(0, unknown, before.prefix, 0, unknown);
    }
    return true;
}

// Block b (entries from checkpoint b on) of segment s, decoded (its words;
// the scripts' bytes from before the segment not yet resolved); null when
// the segment is damaged.
[[gnu::noinline]] segments_cache::block* decode_block(const pron_lexicon& lex, std::size_t s, std::size_t b) {
    segments_cache& cache = cache_of(lex);
    segments_cache::segment& segment = walked_segment(lex, s);
    if (segment.damaged || b >= segment.checkpoint_count) return nullptr;
    segments_cache::block*& kept = cache.blocks[segment.first_checkpoint + b];
    if (kept) return kept;
    const segments_cache::checkpoint& c = cache.checkpoints[segment.first_checkpoint + b];

    // The walk from the checkpoint on, as the segment's walk went: it
    // checked the framing of every entry, so the decoding does not fail;
    // should it all the same, the block ends there (and the entries after it
    // count as damaged).
    walk_state w;
    w.word_length = c.word_length;
    std::memcpy(w.word, cache.bytes.data() + c.word, c.word_length);
    w.script_length = c.script_length;
    // An empty script leaves nothing to copy, and memcpy must not be handed
    // a null pointer even for no bytes.
    if (c.script_length > 0) std::memcpy(w.script, cache.bytes.data() + c.script, c.script_length);
    std::uint64_t unknown = c.unknown;
    std::size_t number = b * script_checkpoint_interval;
    const std::size_t last = std::min<std::size_t>(segment.count, number + script_checkpoint_interval);

    block_builder builder(cache);
    const auto take = [&](std::size_t, const walk_state& at, std::uint64_t unknown_bytes) {
        builder.take(at, unknown_bytes);
    };
    take(c.end, w, unknown);
    if (++number < last) {
        const std::uint8_t* p = lex.data + c.end + 1;
        walk_entries<true>(lex.data, p, lex.data + lex.data_end, segment_stop(lex, s), w, number, unknown, last, take);
    }
    segments_cache::block* const block = builder.place(cache, c.unknown);
    kept = block;
    return block;
}

// Block b of segment s: the decoded one when there is one (a load or two),
// else decoded now.
inline segments_cache::block* decoded_block(const pron_lexicon& lex, std::size_t s, std::size_t b) {
    if (lex.segments && lex.segments->segments[s]) {
        const segments_cache::segment& segment = *lex.segments->segments[s];
        if (!segment.damaged && b < segment.checkpoint_count) {
            segments_cache::block* const kept = lex.segments->blocks[segment.first_checkpoint + b];
            if (kept) return kept;
        }
    }
    return decode_block(lex, s, b);
}

// Fills in the script bytes of the block (of segment s) that come from
// before the segment. False when they cannot be resolved.
bool resolve_block(const pron_lexicon& lex, std::size_t s, segments_cache::block& block) {
    if (block.resolved) return true;
    if (!resolve_prefix(lex, s, block.unknown)) return false;
    const std::string& prefix = walked_segment(lex, s).prefix;
    char* const bytes = block.bytes();
    const segments_cache::entry* const entries = block.entries();
    // The walks keep the least keep count so far, so the unknown bytes
    // never grow along a block: the entries that have some come first.
    for (std::size_t i = 0; i < block.count && entries[i].unknown != 0; ++i) {
        const segments_cache::entry& e = entries[i];
        std::memcpy(bytes + e.word + e.word_length, prefix.data(), e.unknown);
    }
    block.resolved = true;
    return true;
}

// Where an entry is: its segment and its number in it.
struct position {
    std::size_t segment = 0;
    std::size_t index = 0;
};

// What a search found: the entry, none, or a segment it needed is damaged.
enum class outcome { found, missing, damaged };

// An entry as decoded: valid while the lexicon is.
struct entry_view {
    std::string_view word;
    span script{nullptr, 0};
};

// The entry at pos (its segment walked, the index below its count); its
// script resolved when asked for (a word's search needs none).
// Inlined: a call where the compiler would not inline it costs more than
// its body.
[[gnu::always_inline]] inline outcome entry_at(const pron_lexicon& lex, position pos, entry_view& view,
                                               bool with_script = false) {
    const std::size_t b = pos.index / script_checkpoint_interval;
    segments_cache::block* block = decoded_block(lex, pos.segment, b);
    const std::size_t offset = pos.index - b * script_checkpoint_interval;
    if (!block || offset >= block->count) return outcome::damaged;
    if (with_script && !block->resolved && !resolve_block(lex, pos.segment, *block)) return outcome::damaged;
    const segments_cache::entry& e = block->entries()[offset];
    view.word = block->word(offset);
    view.script = span{reinterpret_cast<const std::uint8_t*>(block->bytes()) + e.word + e.word_length, e.script_length};
    return outcome::found;
}

// Whether the entry at pos is one of the word's.
outcome of_word(const pron_lexicon& lex, position pos, std::string_view word) {
    entry_view e;
    if (entry_at(lex, pos, e) != outcome::found) return outcome::damaged;
    // Equal in the entry order is equal bytes: the lengths tell most apart.
    return e.word == word ? outcome::found : outcome::missing;
}

// The first entry of segment s when it is one of the word's. The anchor's
// bytes tell its word: a segment is walked only when it holds the word.
outcome anchor_of_word(const pron_lexicon& lex, std::size_t s, std::string_view word, position& pos) {
    if (s >= lex.anchors.size() || anchor_word(lex, s) != word) return outcome::missing;
    if (walked_segment(lex, s).damaged) return outcome::damaged;
    pos = {s, 0};
    return of_word(lex, pos, word);
}

// The entry after pos when it is one of the word's.
outcome next_of_word(const pron_lexicon& lex, position& pos, std::string_view word) {
    const segments_cache::segment& segment = walked_segment(lex, pos.segment);
    if (segment.damaged) return outcome::damaged;
    if (pos.index + 1 >= segment.count) return anchor_of_word(lex, pos.segment + 1, word, pos);
    position next{pos.segment, pos.index + 1};
    const outcome same = of_word(lex, next, word);
    if (same == outcome::found) pos = next;
    return same;
}

// The first entry of the word. Entries are sorted, and so are the anchors
// among them: the first entry of the word is in the segment of the last
// anchor before the word (a search over that segment's checkpoints, then
// over one block), or it is the next anchor itself. (A one-letter word's
// second entry cannot share its one letter: it is an anchor too, and the
// search still lands on the first.)
outcome first_entry(const pron_lexicon& lex, std::string_view word, position& pos) {
    auto& anchor_keys = cache_of(lex).anchor_keys;
    const std::uint64_t word_key = sort_key(word);
    std::size_t low = 0, high = lex.anchors.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        std::uint64_t& key = anchor_keys[middle];
        if (key == 0) key = sort_key(anchor_word(lex, middle, sort_key_bytes));
        if (key < word_key || (key == word_key && anchor_before(lex, middle, word)))
            low = middle + 1;
        else
            high = middle;
    }
    // The first entry of all does not sort before the word.
    if (low == 0) return anchor_of_word(lex, 0, word, pos);
    const std::size_t s = low - 1;
    const segments_cache::segment& segment = walked_segment(lex, s);
    if (segment.damaged) return outcome::damaged;
    const segments_cache& cache = cache_of(lex);
    // A segment of one checkpoint (most: a block of entries or fewer) has
    // block 0 whatever the checkpoint's word.
    std::size_t below = 0, above = segment.checkpoint_count > 1 ? segment.checkpoint_count : 0;
    while (below < above) {
        const std::size_t middle = below + (above - below) / 2;
        const auto& c = cache.checkpoints[segment.first_checkpoint + middle];
        if (lf::compare_words(std::string_view(cache.bytes.data() + c.word, c.word_length), word) < 0)
            below = middle + 1;
        else
            above = middle;
    }
    // Checkpoint 0 is the anchor, which sorts before the word.
    const std::size_t b = below == 0 ? 0 : below - 1;
    segments_cache::block* block = decoded_block(lex, s, b);
    if (!block) return outcome::damaged;
    std::uint64_t* const keys = block->keys();
    std::size_t first = 0, last = block->count;
    while (first < last) {
        const std::size_t middle = first + (last - first) / 2;
        std::uint64_t& key = keys[middle];
        if (key == 0) key = sort_key(block->word(middle));
        if (key < word_key || (key == word_key && lf::compare_words(block->word(middle), word) < 0))
            first = middle + 1;
        else
            last = middle;
    }
    pos = {s, b * script_checkpoint_interval + first};
    if (first < block->count) {
        return block->word(first) == word ? outcome::found : outcome::missing;
    }
    // Every entry of the block sorts before the word: the next entry (the
    // next checkpoint, or the next anchor) is the one, as pos already says
    // inside the segment.
    if (first < std::min<std::size_t>(script_checkpoint_interval, segment.count - b * script_checkpoint_interval))
        return outcome::damaged;   // the block ended early
    if (pos.index >= segment.count) return anchor_of_word(lex, s + 1, word, pos);
    return of_word(lex, pos, word);
}

// The k-th entry of the word (k >= 1).
outcome find_entry(const pron_lexicon& lex, std::string_view word, int k, position& pos) {
    outcome o = first_entry(lex, word, pos);
    for (int step = 1; step < k && o == outcome::found; ++step) o = next_of_word(lex, pos, word);
    return o;
}

// The first entry of the word as lex_scripts_intact found it, when the word
// is the next one it found (past at most a few it found none for: the
// silence word, words without an entry). The entry's word must be the word:
// then the entry found as the first of its word is the first of this one.
bool remembered_first(const pron_lexicon& lex, std::string_view word, position& pos) {
    if (!lex.segments) return false;
    segments_cache& cache = *lex.segments;
    constexpr std::size_t most_skipped = 8;
    std::size_t i = cache.next_found;
    while (i < cache.found.size() && cache.found[i].segment == segments_cache::first_found::none &&
           i < cache.next_found + most_skipped)
        ++i;
    if (i >= cache.found.size() || cache.found[i].segment == segments_cache::first_found::none) return false;
    const position at{cache.found[i].segment, cache.found[i].index};
    entry_view e;
    if (entry_at(lex, at, e) != outcome::found || e.word != word) return false;
    cache.next_found = i + 1;
    pos = at;
    return true;
}


// A word as the lexicon stores it: upper case (the environment's case
// mapping), then letter codes when the lexicon stores words as codes.
struct prepared_word {
    std::size_t size = 0;
    char upper[lf::max_word_bytes + 16];   // room for a whole last group of 16 (prepare_word)
    char coded[lf::max_word_bytes];
    bool wide = false;      // the lexicon stores the letter codes
    bool letters = false;   // every byte has a letter code

    std::string_view upper_view() const { return std::string_view(upper, size); }
    // The word to search for.
    std::string_view stored() const { return std::string_view(wide ? coded : upper, size); }
};

#if defined(__SSE2__)
// The 1 to 15 bytes at p (all there are), then zeros: loads that overlap,
// all inside the bytes.
__m128i last_bytes(const char* p, std::size_t n) {
    const auto load = [p](std::size_t at, auto value) {
        std::memcpy(&value, p + at, sizeof value);
        return std::uint64_t{value};
    };
    std::uint64_t low = 0, high = 0;
    if (n >= 8) {
        low = load(0, std::uint64_t{});
        // Bytes 8..n-1: the top n - 8 bytes of the 8 ending at n.
        if (n > 8) high = load(n - 8, std::uint64_t{}) >> (8 * (16 - n));
    } else if (n >= 4) {
        low = load(0, std::uint32_t{}) | load(n - 4, std::uint32_t{}) << (8 * (n - 4));
    } else {
        low = load(0, std::uint8_t{}) | load(n / 2, std::uint8_t{}) << (8 * (n / 2)) |
              load(n - 1, std::uint8_t{}) << (8 * (n - 1));
    }
    return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}
#endif

// False for a byte without a letter code when the lexicon stores codes, or a
// word longer than a word copy holds. The letter codes are looked up when
// the lexicon stores them or `letters` asks for them (the rule transcription
// needs every byte to have one); prepared.letters tells then whether every
// byte has one.
[[gnu::always_inline]] inline bool prepare_word(const pron_lexicon& lex, const std::string& word, prepared_word& prepared,
                                                bool letters_needed) {
    // Sizes and tables in locals: the bytes stored are chars, which the
    // compiler must otherwise assume may change them.
    const std::size_t size = word.size();
    if (size > lf::max_word_bytes) return false;
    const char* const from = word.data();
    const char* const upper_case = lex.upper_case.data();
    const std::uint8_t* const letters = lex.letter_table.data();
    char* const upper = prepared.upper;
    char* const coded = prepared.coded;
    const bool wide = lex.wide_letters != 0;
    prepared.size = size;
    prepared.wide = wide;
#if defined(__SSE2__)
    if (!wide && lex.ascii_upper_case) {
        // The environment's upper case is ASCII's: 16 bytes at a time, the
        // lower-case letters less 0x20. The last group of fewer than 16
        // bytes is gathered by loads inside the word (the string ends there).
        const __m128i lower_offset = _mm_set1_epi8(static_cast<char>(0x80 - 'a'));
        const __m128i upper_offset = _mm_set1_epi8(static_cast<char>(0x80 - 'A'));
        const __m128i letter_limit = _mm_set1_epi8(static_cast<char>(-128 + 26));
        int outside = 0;   // bytes (as bits of the groups) that are not 'A'..'Z' once upper case
        for (std::size_t i = 0; i < size; i += 16) {
            const std::size_t left = size - i;
            __m128i bytes;
            if (left >= 16) {
                bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
            } else {
                bytes = last_bytes(from + i, left);
            }
            const __m128i lower = _mm_cmplt_epi8(_mm_add_epi8(bytes, lower_offset), letter_limit);
            bytes = _mm_sub_epi8(bytes, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(upper + i), bytes);
            const int filled = left >= 16 ? 0xFFFF : (1 << left) - 1;
            outside |= ~_mm_movemask_epi8(_mm_cmplt_epi8(_mm_add_epi8(bytes, upper_offset), letter_limit)) & filled;
        }
        if (!letters_needed) return true;
        // Every byte of 'A'..'Z' has a letter code when lex.ascii_letters;
        // any other byte is looked up.
        bool all_letters = lex.ascii_letters;
        if (outside != 0 || !all_letters) {
            all_letters = true;
            for (std::size_t i = 0; i < size; ++i) all_letters &= letters[static_cast<std::uint8_t>(upper[i])] != 0;
        }
        prepared.letters = all_letters;
        return true;
    }
#endif
    if (!wide && !letters_needed) {
        for (std::size_t i = 0; i < size; ++i) upper[i] = upper_case[static_cast<std::uint8_t>(from[i])];
        return true;
    }
    std::uint8_t all_letters = 1;   // 0 once a byte has no letter code
    for (std::size_t i = 0; i < size; ++i) {
        const char c = upper_case[static_cast<std::uint8_t>(from[i])];
        const std::uint8_t code = letters[static_cast<std::uint8_t>(c)];
        upper[i] = c;
        coded[i] = static_cast<char>(code);
        all_letters &= code != 0;
    }
    prepared.letters = all_letters != 0;
    return prepared.letters || !wide;
}

// Applies the edit script of the entry at pos to the rule transcription.
// False for a script that does not fit the transcription, and for a damaged
// one: an operation without its phone byte, or a phone LNG-13.bin does not
// name (as script_complete finds them; checked on the way, the outcome is
// the same).
bool apply_script(const pron_lexicon& lex, position pos, phone_string& out) {
    out.clear();
    entry_view e;
    if (entry_at(lex, pos, e, true) != outcome::found) return false;
    const std::uint8_t* const script = e.script.bytes;
    const std::size_t script_size = e.script.size;
    const std::size_t phone_count = static_cast<std::size_t>(lex.phone_count);
    const phone_string& rule = lex.rule_transcription;
    const std::size_t rule_size = rule.size();
    // Before an operation the phones reach its position (at most 63) or
    // stay at most 255; it adds one. The rule phones after the last are at
    // most max_rule_phones.
    std::uint8_t phones[max_pronunciation_phones + 1 + max_rule_phones];
    std::size_t n = 0, r = 0, deleted = 0;
    if (rule_size == 0) {
        // The rules are off (or gave nothing): only insertions fit, each at
        // most at the end of the phones so far, the way the loop below takes
        // them. A script of at most 188 bytes inserts fewer than 255 phones.
        // Insertions take two bytes each: an odd count leaves one without
        // its phone.
        if (script_size % 2 != 0) return false;
        std::size_t s = 0;
#if defined(__SSE2__)
        // Eight insertions at a time, as 16-bit lanes of operation and
        // phone byte: each lane an insert at most at its phone's place,
        // with a phone LNG-13.bin names; the phones are the high bytes.
        // A group that fails fails the script, as the loop below would;
        // the last group counts the lanes the script fills.
        const __m128i count = _mm_set1_epi16(static_cast<short>(phone_count));
        const __m128i lanes = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
        for (; s < script_size; s += 16, n += 8) {
            const std::size_t left = script_size - s;
            const int filled = left >= 16 ? 0xFFFF : (1 << left) - 1;
            const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(script + s));
            const __m128i phone_bytes = _mm_srli_epi16(pairs, 8);
            const __m128i inserts = _mm_cmpeq_epi16(_mm_and_si128(pairs, _mm_set1_epi16(lf::op_kind_mask)),
                                                    _mm_set1_epi16(lf::op_insert));
            const __m128i past = _mm_cmpgt_epi16(_mm_and_si128(pairs, _mm_set1_epi16(lf::op_position_mask)),
                                                 _mm_add_epi16(lanes, _mm_set1_epi16(static_cast<short>(n))));
            const __m128i named = _mm_cmplt_epi16(phone_bytes, count);
            if ((_mm_movemask_epi8(_mm_andnot_si128(past, _mm_and_si128(inserts, named))) & filled) != filled)
                return false;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(phones + n), _mm_packus_epi16(phone_bytes, phone_bytes));
        }
        n = script_size / 2;
#endif
        for (; s < script_size; s += 2, ++n) {
            const std::uint8_t op = script[s], phone = script[s + 1];
            if ((op & lf::op_kind_mask) != lf::op_insert || (op & lf::op_position_mask) > n || phone >= phone_count)
                return false;
            phones[n] = phone;
        }
        out.assign(phones, phones + n);
        return true;
    }
    for (std::size_t s = 0; s < script_size;) {
        const std::uint8_t op = script[s];
        const std::size_t position = op & lf::op_position_mask;
        const std::uint8_t kind = op & lf::op_kind_mask;
        if (deleted + n < position) {
            const std::size_t copied = position - deleted - n;
            if (copied > rule_size - r) return false;   // position past the rule transcription
            std::memcpy(phones + n, rule.data() + r, copied);
            n += copied;
            r += copied;
        }
        if (kind == lf::op_substitute || kind == lf::op_insert) {
            if (s + 1 >= script_size || script[s + 1] >= phone_count) return false;
            if (kind == lf::op_substitute) {
                if (r >= rule_size) return false;
                ++r;
            }
            phones[n++] = script[s + 1];
            s += 2;
        } else {
            if (r >= rule_size) return false;
            ++r;
            ++deleted;
            s += 1;
        }
        if (n > max_pronunciation_phones) return false;
    }
    const std::size_t rest = rule_size - r;
    if (n + rest > max_pronunciation_phones) return false;
    out.assign(phones, phones + n);
    out.insert(out.end(), rule.begin() + static_cast<std::ptrdiff_t>(r), rule.end());
    return true;
}

// The rule transcription of the current word into lex.rule_transcription.
int rule_transcription(pron_lexicon& lex, const prepared_word& word) {
    lex.rule_transcription.clear();
    if (!word.letters) return 1;
    if (!lex.rules_flag) return 0;
    const std::string_view upper = word.upper_view();
    std::string text;
    if (!lex.phones || phone_set_transcribe(*lex.phones, std::string(upper), text, transcription_capacity) != 0)
        return 1;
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

int lex_load(pron_lexicon& lexicon, const std::string& directory, const std::string& sub_directory,
             const std::string& second_sub_directory, int lexicon_mode) {
    lexicon.ascii_upper_case = true;
    for (unsigned byte = 0; byte < 256; ++byte) {
        lexicon.upper_case[byte] = static_cast<char>(std::toupper(static_cast<int>(byte)));
        const unsigned ascii = byte >= 'a' && byte <= 'z' ? byte - 0x20 : byte;
        lexicon.ascii_upper_case &= static_cast<std::uint8_t>(lexicon.upper_case[byte]) == ascii;
    }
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
        lexicon.ascii_letters = true;
        for (unsigned byte = 'A'; byte <= 'Z'; ++byte) lexicon.ascii_letters &= lexicon.letter_table[byte] != 0;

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
        lexicon.anchors.clear();
        lexicon.segments.reset();
        if (!lexicon.file.open(base + lf::entries_file, 0xFFFFFFFFu)) return 1;
        lexicon.data = lexicon.file.data();
        const std::span<const std::uint8_t> data(lexicon.data, lexicon.file.size());
        const auto size = formats::read_u32_le(data, 0);
        if (!size || *size > data.size() - 4) return 1;
        lexicon.data_end = 4 + std::size_t{*size};
        if (*size > 0 && lexicon.data[4] != lf::separator) return 1;
        find_anchors(lexicon, 4);

        lexicon.has_current_word = false;
        lexicon.current_segment = 0;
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
    prepared_word prepared_bytes;
    if (!prepare_word(lexicon, word, prepared_bytes, true)) return 1;
    const std::string_view prepared = prepared_bytes.stored();
    lexicon.current_word.assign(prepared);
    lexicon.has_current_word = true;
    if (rule_transcription(lexicon, prepared_bytes) != 0) return 1;
    out = lexicon.rule_transcription;
    if (k <= 0) return 0;
    position at;
    outcome found = outcome::found;
    if (!remembered_first(lexicon, prepared, at)) found = first_entry(lexicon, prepared, at);
    for (int step = 1; step < k && found == outcome::found; ++step) found = next_of_word(lexicon, at, prepared);
    if (found == outcome::missing) return 4;
    if (found == outcome::damaged || !apply_script(lexicon, at, out)) {
        out.clear();
        return 1;
    }
    lexicon.current_segment = at.segment;
    lexicon.current_entry = static_cast<long>(at.index);
    lexicon.pronunciation_number = k;
    return 0;
}

int lex_next_pronunciation(pron_lexicon& lexicon, phone_string& out) {
    out.clear();
    if (!lexicon.has_current_word) return 1;
    position at;
    outcome found;
    if (lexicon.current_entry < 0) {
        found = find_entry(lexicon, lexicon.current_word, 1, at);
    } else {
        at = {lexicon.current_segment, static_cast<std::size_t>(lexicon.current_entry)};
        found = next_of_word(lexicon, at, lexicon.current_word);
    }
    if (found == outcome::missing) return 4;
    if (found == outcome::damaged || !apply_script(lexicon, at, out)) {
        out.clear();
        return 1;
    }
    lexicon.current_segment = at.segment;
    lexicon.current_entry = static_cast<long>(at.index);
    ++lexicon.pronunciation_number;
    return 0;
}

int lex_count_pronunciations(pron_lexicon& lexicon, const std::string& word, int& count) {
    count = 0;
    prepared_word prepared_bytes;
    if (!prepare_word(lexicon, word, prepared_bytes, false)) return 1;
    const std::string_view prepared = prepared_bytes.stored();
    position at;
    outcome found = first_entry(lexicon, prepared, at);
    if (found == outcome::damaged) return 1;
    int entries = 0;
    while (found == outcome::found) {
        ++entries;
        found = next_of_word(lexicon, at, prepared);
    }
    if (found == outcome::damaged) return 1;
    count = entries;
    return 0;
}

void lex_destroy(std::unique_ptr<pron_lexicon>& lexicon) { lexicon.reset(); }

void lex_release_decoded(const pron_lexicon& lexicon) { lexicon.segments.reset(); }

bool lex_scripts_intact(const pron_lexicon& lexicon, const std::vector<std::string>& words) {
    const std::size_t phone_count = static_cast<std::size_t>(lexicon.phone_count);
    prepared_word prepared_bytes;
    auto& found_first = cache_of(lexicon).found;
    found_first.clear();
    found_first.reserve(words.size());
    lexicon.segments->next_found = 0;
    for (const std::string& word : words) {
        found_first.emplace_back();
        // A word that cannot be prepared has no entry to look up.
        if (!prepare_word(lexicon, word, prepared_bytes, false)) continue;
        const std::string_view prepared = prepared_bytes.stored();
        position at;
        outcome found = first_entry(lexicon, prepared, at);
        if (found == outcome::found)
            found_first.back() = {static_cast<std::uint32_t>(at.segment), static_cast<std::uint32_t>(at.index)};
        while (found == outcome::found) {
            entry_view e;
            if (entry_at(lexicon, at, e, true) != outcome::found) return false;
            if (!script_complete(e.script, phone_count)) return false;
            found = next_of_word(lexicon, at, prepared);
        }
        if (found == outcome::damaged) return false;
    }
    return true;
}

}  // namespace netcomp
