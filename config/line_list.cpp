// The line-list reader: every line-oriented text input of the compiler goes
// through here.
//
// A physical line ends at a line feed or at the end of the file; carriage
// returns are dropped wherever they stand, so LF, CR LF and stray CR files
// read alike. A logical line is trimmed, may be continued with two
// backslashes at its end, and is dropped when empty or when its first
// physical line is a comment ("#" after nothing but spaces and tabs).
#include "config/line_list.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QV_LINE_LIST_SSE2 1
#endif
// Wider scans where the processor has them, chosen once at run time (GCC and
// Clang on x86-64; not for Windows, where the tool chain does not align the
// stack for 32-byte values).
#if defined(QV_LINE_LIST_SSE2) && defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#include <immintrin.h>
#define QV_LINE_LIST_WIDE 1
#endif

#include "diagnostics/diagnostics.h"
#include "formats/text_limits.h"
#include "platform/platform.h"
#include "platform/processor.h"

namespace config {

namespace {

using diagnostics::failure;
namespace code = diagnostics::code;

// The six blanks of the "C" locale; bytes from 128 upwards are never blanks
// (std::isspace on a negative char would be undefined, so we test ourselves).
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Spaces and tabs, then "#".
bool is_comment_line(std::string_view line) {
    std::size_t first = 0;
    while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) ++first;
    return first < line.size() && line[first] == '#';
}

// Position of the last non-blank character; 0 when the line holds only
// blanks or is empty.
std::size_t last_non_blank(std::string_view line) {
    std::size_t e = line.empty() ? 0 : line.size() - 1;
    while (e > 0 && is_blank(line[e])) --e;
    return e;
}

bool backslash_at(std::string_view line, std::size_t pos) { return pos < line.size() && line[pos] == '\\'; }

std::string_view trimmed(std::string_view text) {
    std::size_t first = 0;
    while (first < text.size() && is_blank(text[first])) ++first;
    std::size_t last = text.size();
    while (last > first && is_blank(text[last - 1])) --last;
    return text.substr(first, last - first);
}

void upper_case_in_place(std::string& text) {
    for (auto& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

[[noreturn]] void file_too_large(const std::string& path) {
    throw failure::error(code::text_limit, "File : \"" + path + " \" too large: more than " +
                                               std::to_string(formats::text_limits::line_list_bytes) + " bytes");
}

[[noreturn]] void line_too_long(const std::string& path, std::size_t number) {
    throw failure::error(code::text_limit, "File : \"" + path + " \" too large: line " + std::to_string(number) +
                                               " is longer than " +
                                               std::to_string(formats::text_limits::line_list_line_bytes) + " bytes");
}

// The physical lines of a file read whole, as std::getline would deliver
// them: a line ends at a line feed; the text after the last line feed (empty
// when the file ends with one) is the last line, and reading it sets eof().
// A line is a view into the file's bytes; only a line with carriage returns
// is copied, without them.
class physical_lines {
public:
    physical_lines(const std::string& data, const std::string& path) : data_(data), path_(path) {}
    bool eof() const { return eof_; }
    // The next line without its carriage returns (valid until the next
    // read); error 23 when it is longer than a line of the format may be.
    std::string_view read() {
        const char* const begin = data_.data() + position_;
        const std::size_t left = data_.size() - position_;
        const void* found = std::memchr(begin, '\n', left);
        const std::size_t length = found ? static_cast<std::size_t>(static_cast<const char*>(found) - begin) : left;
        if (!found) eof_ = true;
        ++number_;
        if (length > formats::text_limits::line_list_line_bytes) line_too_long(path_, number_);
        position_ += length + 1;
        std::string_view line(begin, length);
        if (line.find('\r') == std::string_view::npos) return line;
        without_returns_.assign(line);
        without_returns_.erase(std::remove(without_returns_.begin(), without_returns_.end(), '\r'),
                               without_returns_.end());
        return without_returns_;
    }

private:
    const std::string& data_;
    const std::string& path_;
    std::size_t position_ = 0;
    std::size_t number_ = 0;
    bool eof_ = false;
    std::string without_returns_;
};

const char* const long_break_message =
    "Line break with exact two Zeilenumbruch mit exakt zwei >\\<-Zeichen am Ende (Leerzeichen beachten)";
const char* const short_break_message = "Line break with two >\\<-characters at the end";

// A logical line that ends in a backslash at e and is to be continued must
// end in exactly two of them; the error names the physical line read last.
void check_line_break(const std::string& logical, std::size_t e, std::string_view current) {
    if (e != logical.size() - 1 || e == 0)
        throw failure::error(code::line_break, std::string(long_break_message) + " in >" + std::string(current) + "<");
    if (logical[e - 1] != '\\')
        throw failure::error(code::line_break, std::string(short_break_message) + " in >" + std::string(current) + "<");
}

using detail::block_bits;
using detail::block_scanner;

constexpr bool special_byte(unsigned char c) { return c <= 0x20 || (c >= 0x5C && c <= 0x7A); }

#ifdef QV_LINE_LIST_SSE2
[[gnu::always_inline]] inline block_bits scan_block_sse2(const char* bytes) {
    const __m128i line_feed = _mm_set1_epi8('\n');
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i backslash = _mm_set1_epi8(0x5C);
    const __m128i up_to_z = _mm_set1_epi8(0x7A - 0x5C);
    const auto bits_of = [&](int k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
        // Unsigned "v <= limit" as "min(v, limit) == v".
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, space), v);
        const __m128i shifted = _mm_sub_epi8(v, backslash);
        const __m128i letters = _mm_cmpeq_epi8(_mm_min_epu8(shifted, up_to_z), shifted);
        const auto feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, line_feed)));
        const auto special = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, letters)));
        return block_bits{std::uint64_t{feeds} << (16 * k), std::uint64_t{special} << (16 * k)};
    };
    const block_bits b0 = bits_of(0), b1 = bits_of(1), b2 = bits_of(2), b3 = bits_of(3);
    const block_bits bits{b0.line_feeds | b1.line_feeds | b2.line_feeds | b3.line_feeds,
                          b0.special | b1.special | b2.special | b3.special};
    return bits;
}
#else
block_bits scan_block_sse2(const char* bytes) {
    block_bits bits{0, 0};
    for (unsigned k = 0; k < 64; ++k) {
        const auto c = static_cast<unsigned char>(bytes[k]);
        bits.line_feeds |= std::uint64_t{c == '\n'} << k;
        bits.special |= std::uint64_t{special_byte(c)} << k;
    }
    return bits;
}
#endif

#ifdef QV_LINE_LIST_WIDE
__attribute__((target("avx2"))) inline block_bits scan_block_avx2(const char* bytes) {
    const __m256i line_feed = _mm256_set1_epi8('\n');
    const __m256i space = _mm256_set1_epi8(0x20);
    const __m256i backslash = _mm256_set1_epi8(0x5C);
    const __m256i up_to_z = _mm256_set1_epi8(0x7A - 0x5C);
    const auto bits_of = [&](int k) __attribute__((target("avx2"))) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32 * k));
        const __m256i low = _mm256_cmpeq_epi8(_mm256_min_epu8(v, space), v);
        const __m256i shifted = _mm256_sub_epi8(v, backslash);
        const __m256i letters = _mm256_cmpeq_epi8(_mm256_min_epu8(shifted, up_to_z), shifted);
        const auto feeds = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, line_feed)));
        const auto special = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(low, letters)));
        return block_bits{std::uint64_t{feeds} << (32 * k), std::uint64_t{special} << (32 * k)};
    };
    const block_bits b0 = bits_of(0), b1 = bits_of(1);
    return block_bits{b0.line_feeds | b1.line_feeds, b0.special | b1.special};
}

__attribute__((target("avx512bw"))) inline block_bits scan_block_avx512(const char* bytes) {
    const __m512i v = _mm512_loadu_si512(bytes);
    const std::uint64_t feeds = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\n'));
    const std::uint64_t low = _mm512_cmple_epu8_mask(v, _mm512_set1_epi8(0x20));
    const std::uint64_t letters =
        _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8(0x5C)), _mm512_set1_epi8(0x7A - 0x5C));
    return block_bits{feeds, low | letters};
}
#endif

// Where a batch of blocks from `block` on ends: after index_batch_blocks
// blocks, or at the chunk's end.
std::size_t batch_end(std::size_t block, std::size_t size) {
    return size - block > detail::index_batch_blocks * 64 ? block + detail::index_batch_blocks * 64 : size;
}

// The 64 bytes of the block at offset `block`; the chunk's last block, when
// shorter, copied into padded and filled up with a plain letter.
[[gnu::always_inline]] inline const char* block_bytes(const char* data, std::size_t block, std::size_t size,
                                                      char (&padded)[64]) {
    if (size - block >= 64) return data + block;
    std::memset(padded, 'A', sizeof padded);
    std::memcpy(padded, data + block, size - block);
    return padded;
}

// The line feeds that end a line with a special byte, all at once: adding
// the special bytes (line feeds aside) to a mask of ones everywhere but at
// the line feeds carries each of them up to the next line feed, and no
// further. The carry out of the block says the same of the line still open.
[[gnu::always_inline]] inline std::uint64_t special_line_ends(std::uint64_t line_feeds, std::uint64_t special,
                                                              std::uint64_t& open) {
    const std::uint64_t others = ~line_feeds;
    const std::uint64_t sum = others + (special & others);
    const std::uint64_t carried = sum + open;
    open = (sum < others) | (carried < sum);
    return carried & line_feeds;
}

// The line feeds of a batch of blocks (see detail::block_indexer) with
// the scan Scan. Inlined into one function per processor kind, so that the
// bit counts below are single instructions where the processor has them. A
// block of plain lines only (nearly all of a word list) has its first eight
// line feeds written whatever their number (a zero mask writes offsets past
// the block, which the count leaves unread): no branch per line.
template <block_bits (*Scan)(const char*)>
[[gnu::always_inline]] inline std::size_t index_blocks(const char* data, std::size_t& from, std::size_t size,
                                                       std::uint32_t* ends, std::uint64_t& open_special) {
    std::size_t n = 0;
    std::size_t block = from;
    std::uint64_t open = open_special;
    const std::size_t stop = batch_end(block, size);
    for (; block < stop; block += 64) {
        char padded[64];
        const block_bits bits = Scan(block_bytes(data, block, size, padded));
        const std::uint64_t special_lines = special_line_ends(bits.line_feeds, bits.special, open);
        std::uint64_t feeds = bits.line_feeds;
        const auto base = static_cast<std::uint32_t>(block);
        std::uint32_t* const out = ends + n;
        const int count = std::popcount(feeds);
        if (special_lines == 0) {
            for (int k = 0; k < 8; ++k, feeds &= feeds - 1) {
                out[k] = base + static_cast<std::uint32_t>(std::countr_zero(feeds));
#if defined(__GNUC__)
                // Keeps the compiler from branching out once the mask is
                // empty: the point of eight writes is that they never branch.
                __asm__("" : "+r"(feeds));
#endif
            }
            for (int k = 8; k < count; ++k, feeds &= feeds - 1)
                out[k] = base + static_cast<std::uint32_t>(std::countr_zero(feeds));
        } else {
            for (int k = 0; k < count; ++k, feeds &= feeds - 1) {
                const int at = std::countr_zero(feeds);
                out[k] = (base + static_cast<std::uint32_t>(at)) |
                         (static_cast<std::uint32_t>(special_lines >> at) & 1) << 31;
            }
        }
        n += static_cast<std::size_t>(count);
    }
    from = block;
    open_special = open;
    return n;
}

std::size_t index_sse2(const char* data, std::size_t& from, std::size_t size, std::uint32_t* ends,
                       std::uint64_t& open_special) {
    return index_blocks<scan_block_sse2>(data, from, size, ends, open_special);
}

#ifdef QV_LINE_LIST_WIDE
// Every processor with AVX2 has the bit instructions too.
__attribute__((target("avx2,bmi,bmi2,popcnt"))) std::size_t index_avx2(const char* data, std::size_t& from,
                                                                              std::size_t size, std::uint32_t* ends,
                                                                              std::uint64_t& open_special) {
    return index_blocks<scan_block_avx2>(data, from, size, ends, open_special);
}

__attribute__((target("avx512bw,bmi,bmi2,popcnt"))) std::size_t index_avx512(const char* data,
                                                                                   std::size_t& from, std::size_t size,
                                                                                   std::uint32_t* ends,
                                                                                   std::uint64_t& open_special) {
    return index_blocks<scan_block_avx512>(data, from, size, ends, open_special);
}

// The marker (see detail::line_marker) for processors that can gather bytes
// from a register by index (VBMI) and pack the positions of the line feeds
// into one (VBMI2). For each block: the line feeds' positions P, packed;
// each line's start S (the position after the line feed before it); its
// first byte, its last byte and its length looked up at once, and both
// halves of the sieve. A line's lane j becomes its line feed again by
// depositing the lane bits into the mask of line feeds (pdep). The line
// that began before the block (lane 0) is looked up on its own, with the
// exact tables.
__attribute__((target("avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt,lzcnt"))) std::size_t mark_avx512vbmi2(
    const char* data, std::size_t& from, std::size_t size, const detail::line_sieve& sieve,
    detail::marked_line* out, detail::mark_state& state, std::size_t& lines) {
    alignas(64) static constexpr std::array<std::uint8_t, 64> lane_numbers = [] {
        std::array<std::uint8_t, 64> numbers{};
        for (std::size_t k = 0; k < 64; ++k) numbers[k] = static_cast<std::uint8_t>(k);
        return numbers;
    }();
    alignas(64) static constexpr std::array<std::uint8_t, 64> bucket_bits = [] {
        std::array<std::uint8_t, 64> bits{};
        for (std::size_t n = 0; n < 64; ++n) bits[n] = static_cast<std::uint8_t>(1u << (n % 8));
        return bits;
    }();
    alignas(64) static constexpr std::array<std::uint8_t, 64> head_shift = detail::head_shift;
    alignas(64) static constexpr std::array<std::uint8_t, 64> tail_shift = detail::tail_shift;
    // The masked forms throughout: GCC 12's unmasked ones start from an
    // undefined register and warn.
    constexpr __mmask64 all = ~__mmask64{0};
    const __m512i lanes = _mm512_load_si512(lane_numbers.data());
    const __m512i one = _mm512_set1_epi8(1);
    const __m512i lane_before = _mm512_sub_epi8(lanes, one);
    const __m512i buckets = _mm512_load_si512(bucket_bits.data());
    const __m512i heads_shift = _mm512_load_si512(head_shift.data());
    const __m512i tails_shift = _mm512_load_si512(tail_shift.data());
    const __m512i heads_low = _mm512_load_si512(sieve.heads.data());
    const __m512i heads_high = _mm512_load_si512(sieve.heads.data() + 64);
    const __m512i tails_low = _mm512_load_si512(sieve.tails.data());
    const __m512i tails_high = _mm512_load_si512(sieve.tails.data() + 64);

    // First the sieve over the whole batch, with no branch that depends on
    // the bytes, so that the blocks' long chains of lookups overlap; then
    // the few marked lines, block by block.
    std::uint64_t line_feeds_of[detail::index_batch_blocks];
    std::uint64_t special_lines_of[detail::index_batch_blocks];
    std::uint64_t marks_of[detail::index_batch_blocks];
    std::uint32_t line_start_of[detail::index_batch_blocks];
    std::uint32_t feeds_before[detail::index_batch_blocks];
    std::uint32_t marked_blocks = 0;  // bit k: block k has a marked line
    std::uint32_t feeds = 0;
    std::uint64_t open = state.open_special;
    std::uint32_t line_start = state.line_start;
    std::size_t block = from;
    const std::size_t stop = batch_end(block, size);
    std::size_t blocks = 0;
    for (; block < stop; block += 64, ++blocks) {
        char padded[64];
        const __m512i v = _mm512_loadu_si512(block_bytes(data, block, size, padded));
        const std::uint64_t line_feeds = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\n'));
        const std::uint64_t special = _mm512_cmple_epu8_mask(v, _mm512_set1_epi8(0x20)) |
                                      _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8(0x5C)),
                                                             _mm512_set1_epi8(0x7A - 0x5C));
        // Nearly every block of a word list has no special byte.
        const std::uint64_t special_lines =
            ((special & ~line_feeds) | open) != 0 ? special_line_ends(line_feeds, special, open) : 0;
        const auto base = static_cast<std::uint32_t>(block);
        const int count = std::popcount(line_feeds);

        // Lanes 1 to count - 1: the lines that begin inside the block.
        const __m512i ends = _mm512_maskz_compress_epi8(line_feeds, lanes);
        const __m512i starts = _mm512_add_epi8(_mm512_maskz_permutexvar_epi8(all, lane_before, ends), one);
        const __m512i lengths = _mm512_sub_epi8(ends, starts);
        const __m512i firsts = _mm512_maskz_permutexvar_epi8(all, starts, v);
        const __m512i lasts = _mm512_maskz_permutexvar_epi8(all, _mm512_sub_epi8(ends, one), v);
        const __m512i head = _mm512_maskz_permutex2var_epi8(
            all, heads_low, _mm512_add_epi8(firsts, _mm512_maskz_permutexvar_epi8(all, lengths, heads_shift)),
            heads_high);
        const __m512i tail = _mm512_maskz_permutex2var_epi8(
            all, tails_low, _mm512_add_epi8(lasts, _mm512_maskz_permutexvar_epi8(all, lengths, tails_shift)),
            tails_high);
        const std::uint64_t inside =
            (count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1) & ~std::uint64_t{1};
        const std::uint64_t sieved =
            _mm512_test_epi8_mask(_mm512_and_si512(head, tail), _mm512_maskz_permutexvar_epi8(all, lengths, buckets)) &
            inside;

        // Lane 0: the line that began before the block. With no line feed
        // in the block, an empty line at its start is looked up (the block
        // may be the chunk's last, shorter than 64 bytes) and the bit of
        // none is taken.
        const std::uint32_t first_end =
            line_feeds != 0 ? base + static_cast<std::uint32_t>(std::countr_zero(line_feeds)) : line_start;
        const std::uint64_t passes =
            sieve.lets_through(std::string_view(data + line_start, first_end - line_start)) ? 1 : 0;
        line_feeds_of[blocks] = line_feeds;
        special_lines_of[blocks] = special_lines;
        marks_of[blocks] =
            _pdep_u64(sieved, line_feeds) | special_lines | (line_feeds & (0 - line_feeds) & (0 - passes));
        line_start_of[blocks] = line_start;
        feeds_before[blocks] = feeds;
        feeds += static_cast<std::uint32_t>(count);
        marked_blocks |= static_cast<std::uint32_t>(marks_of[blocks] != 0) << blocks;
        line_start = line_feeds != 0 ? base + 64 - static_cast<std::uint32_t>(std::countl_zero(line_feeds)) : line_start;
    }

    // Then the blocks with marked lines. A line to be marked after the
    // last one of a block is the first of the next block with a line feed.
    std::size_t n = 0;
    bool mark_next = state.mark_next;
    const auto mark_first_after = [&](std::size_t k) {
        for (; k < blocks; ++k) {
            const std::uint64_t line_feeds = line_feeds_of[k];
            if (line_feeds != 0) {
                marks_of[k] |= line_feeds & (0 - line_feeds);
                marked_blocks |= std::uint32_t{1} << k;
                return;
            }
        }
        mark_next = true;
    };
    if (mark_next) {
        mark_next = false;
        mark_first_after(0);
    }
    while (marked_blocks != 0) {
        const auto k = static_cast<std::size_t>(std::countr_zero(marked_blocks));
        marked_blocks &= marked_blocks - 1;
        const std::uint64_t line_feeds = line_feeds_of[k];
        std::uint64_t marks = marks_of[k];
        const auto base = static_cast<std::uint32_t>(from + 64 * k);
        while (marks != 0) {
            const int at = std::countr_zero(marks);
            const std::uint64_t bit = std::uint64_t{1} << at;
            const std::uint64_t below = line_feeds & (bit - 1);
            const std::uint32_t start =
                below != 0 ? base + 64 - static_cast<std::uint32_t>(std::countl_zero(below)) : line_start_of[k];
            const bool is_special = (special_lines_of[k] & bit) != 0;
            out[n++] = {start, (base + static_cast<std::uint32_t>(at)) | (is_special ? detail::special_line_bit : 0),
                        feeds_before[k] + static_cast<std::uint32_t>(std::popcount(below))};
            marks &= marks - 1;
            // A line with a special byte may continue into the next one
            // (it ends in backslashes), and an empty line keeps on a
            // continuation it is shown in: the next line is marked too,
            // its line feed here or in a block to come.
            if (is_special || start == base + static_cast<std::uint32_t>(at)) {
                const std::uint64_t above = line_feeds & ~(bit | (bit - 1));
                if (above != 0)
                    marks |= above & (0 - above);
                else
                    mark_first_after(k + 1);
            }
        }
    }
    from = block;
    state = {open, line_start, mark_next};
    lines += feeds;
    return n;
}
#endif

// The widest reader the processor runs, chosen on first use.
const detail::block_reader& chosen_reader() {
    static const detail::block_reader chosen = detail::block_readers().front();
    return chosen;
}

class null_visitor final : public line_visitor {
public:
    void line(std::string_view) override {}
};

// The logical lines of a stream of chunks, by exactly the rules of
// read_line_list: a line that a chunk ends in is carried into the next one.
class line_scanner {
public:
    line_scanner(const std::string& path, const line_filter& filter, line_visitor& visitor)
        : path_(path), filter_(filter), visitor_(visitor), sieve_(detail::line_sieve::of(filter)),
          index_(chosen_reader().index), mark_(chosen_reader().mark) {}

    // The next bytes of the file; data[-1] must be readable.
    void chunk(const char* data, std::size_t size) {
        std::size_t start = 0;
        if (!carry_.empty()) {
            const void* found = std::memchr(data, '\n', size);
            const std::size_t length = found ? static_cast<std::size_t>(static_cast<const char*>(found) - data) : size;
            carry(data, length);
            if (!found) return;
            line(carry_.data(), carry_.size(), std::any_of(carry_.begin(), carry_.end(), [](char c) {
                     return special_byte(static_cast<unsigned char>(c));
                 }));
            carry_.clear();
            start = length + 1;
        }
        // Lines wholly inside the chunk; a line is plain when no special
        // byte lies between its start and its line feed. The plain lines
        // are nearly all of a word list and go no further than the filter.
        if (mark_ != nullptr) {
            marked(data, size, start);
            return;
        }
        std::size_t number = number_;
        std::uint64_t open_special = 0;  // 1: the line the block begins in has a special byte
        std::uint32_t* const ends = ends_.get();
        for (std::size_t block = start; block < size;) {
            const std::size_t count = index_(data, block, size, ends, open_special);
            const std::uint32_t* at = ends;
            const std::uint32_t* const last = ends + count;
            while (at != last) {
                // A line that continues one before is never plain.
                if (!continued_) at = show_plain(data, start, at, last);
                if (at == last) break;
                const std::size_t end = *at++ & ~detail::special_line_bit;
                number_ = number + static_cast<std::size_t>(at - ends);
                physical(std::string_view(data + start, end - start), false);
                start = end + 1;
            }
            number += count;
        }
        number_ = number;
        if (start < size) carry(data + start, size - start);
    }

    // The lines of a chunk from start (where a line begins) through a
    // marker: only the lines it hands on are looked at.
    void marked(const char* data, std::size_t size, std::size_t start) {
        std::size_t number = number_;
        // A line continued from before the chunk continues into its first.
        detail::mark_state state{0, static_cast<std::uint32_t>(start), continued_};
        detail::marked_line* const marks = marks_.get();
        for (std::size_t block = start; block < size;) {
            std::size_t lines = 0;
            const std::size_t count = mark_(data, block, size, sieve_, marks, state, lines);
            for (const detail::marked_line* at = marks; at != marks + count; ++at) {
                const std::size_t end = at->end & ~detail::special_line_bit;
                const std::string_view text(data + at->start, end - at->start);
                if ((at->end & detail::special_line_bit) == 0 && !continued_) {
                    if (sieve_.lets_through(text)) visitor_.line(text);
                    continue;
                }
                number_ = number + at->number + 1;
                physical(text, false);
            }
            number += lines;
        }
        number_ = number;
        if (state.line_start < size) carry(data + state.line_start, size - state.line_start);
    }

    // The plain lines of a batch from `at` up to the first marked one (or
    // to `last`); start moves past each. A plain line is shorter than a
    // chunk, so within the line limit, and its own logical line unless
    // empty or a comment, which the filter's first table never lets
    // through (no bit for length 0, none for a "#"). The byte before the
    // line feed is the last one; for an empty line it is the one before the
    // line (the chunk has a byte in front), shown never all the same.
    const std::uint32_t* show_plain(const char* data, std::size_t& start, const std::uint32_t* at,
                                    const std::uint32_t* last) {
        const auto* const tables = sieve_.exact.data();
        std::size_t from = start;
        for (; at != last; ++at) {
            const std::size_t end = *at;
            if ((end & detail::special_line_bit) != 0) break;
            const std::size_t length = end - from;
            const std::size_t bit = length > 63 ? 63 : length;
            if (((tables[static_cast<unsigned char>(data[from])].by_first &
                  tables[static_cast<unsigned char>((data + end)[-1])].by_last) >> bit & 1) != 0)
                visitor_.line(std::string_view(data + from, length));
            from = end + 1;
        }
        start = from;
        return at;
    }

    // The end of the file: the text after the last line feed (empty when
    // the file ends with one) is the last line.
    void finish() {
        ++number_;
        physical(carry_, true);
        carry_.clear();
    }

private:
    void carry(const char* data, std::size_t length) {
        if (carry_.size() + length > formats::text_limits::line_list_line_bytes) line_too_long(path_, number_ + 1);
        carry_.append(data, length);
    }

    // A physical line that ends in a line feed within the chunk.
    void line(const char* data, std::size_t length, bool special) {
        ++number_;
        if (!special && !continued_ && length != 0 && data[0] != '#' &&
            length <= formats::text_limits::line_list_line_bytes) {
            // Plain: the line is its own logical line, as read_line_list
            // would keep it.
            const unsigned bit = static_cast<unsigned>(std::min<std::size_t>(length, 63));
            const auto first = static_cast<unsigned char>(data[0]);
            const auto last = static_cast<unsigned char>(data[length - 1]);
            if (((filter_.lengths[first] & filter_.lengths_by_last[last]) >> bit & 1) != 0)
                visitor_.line(std::string_view(data, length));
            return;
        }
        physical(std::string_view(data, length), false);
    }

    // The steps of read_line_list for one physical line (its bytes as read,
    // carriage returns included); last is set for the text after the last
    // line feed.
    void physical(std::string_view bytes, bool last) {
        if (bytes.size() > formats::text_limits::line_list_line_bytes) line_too_long(path_, number_);
        std::string_view current = bytes;
        if (bytes.find('\r') != std::string_view::npos) {
            without_returns_.assign(bytes);
            without_returns_.erase(std::remove(without_returns_.begin(), without_returns_.end(), '\r'),
                                   without_returns_.end());
            current = without_returns_;
        }
        if (!continued_) {
            if (current.empty() || is_comment_line(current)) return;
            const std::size_t e = last_non_blank(current);
            if (!backslash_at(current, e) || last) {
                keep(current);
                return;
            }
            logical_.assign(current);
            continue_after(current, e);
            return;
        }
        logical_ += current;
        const std::size_t e = last_non_blank(logical_);
        if (backslash_at(logical_, e) && !last) {
            continue_after(current, e);
            return;
        }
        continued_ = false;
        keep(logical_);
    }

    // The logical line so far ends in a backslash at e and is continued:
    // both backslashes go, or the line is malformed.
    void continue_after(std::string_view current, std::size_t e) {
        check_line_break(logical_, e, current);
        logical_.erase(logical_.size() - 2);
        continued_ = true;
    }

    void keep(std::string_view logical) {
        const std::string_view text = trimmed(logical);
        if (text.empty()) return;
        kept_.assign(text);
        upper_case_in_place(kept_);
        visitor_.line(kept_);
    }

    const std::string& path_;
    const line_filter& filter_;
    line_visitor& visitor_;
    const detail::line_sieve sieve_;
    detail::block_indexer index_;
    detail::line_marker mark_;
    std::unique_ptr<std::uint32_t[]> ends_{new std::uint32_t[detail::index_room]};   // a batch's line feeds
    std::unique_ptr<detail::marked_line[]> marks_{new detail::marked_line[detail::index_room]};
    std::size_t number_ = 0;  // physical lines begun
    std::string carry_;       // the start of a line a chunk ended in
    bool continued_ = false;  // logical_ waits for the next physical line
    std::string logical_;
    std::string without_returns_;
    std::string kept_;
};

}  // namespace

std::string trim_blanks(const std::string& text) { return std::string(trimmed(text)); }

std::string upper_case(std::string text) {
    upper_case_in_place(text);
    return text;
}

text_list read_line_list(const std::string& path, file_mode mode) {
    std::string data;
    switch (platform::read_regular_file(path, formats::text_limits::line_list_bytes, data)) {
    case platform::read_status::ok:
        break;
    case platform::read_status::too_large:
        file_too_large(path);
    default:
        // Missing, unreadable or not a regular file (a directory, a FIFO, a
        // device): a required file is not found, an optional one has no lines.
        if (mode == file_mode::optional) return {};
        throw failure::file_not_found(path);
    }

    physical_lines in(data, path);
    text_list lines;
    // Room for every line at once: a kept line takes at least two bytes.
    lines.reserve(std::min(static_cast<std::size_t>(std::count(data.begin(), data.end(), '\n')), data.size() / 2) + 1);
    auto keep = [&lines](std::string_view logical) {
        const std::string_view text = trimmed(logical);
        if (text.empty()) return;
        lines.emplace_back(text);
        upper_case_in_place(lines.back());
    };
    while (!in.eof()) {
        std::string_view current = in.read();
        if (current.empty() || is_comment_line(current)) continue;
        std::size_t e = last_non_blank(current);
        if (!backslash_at(current, e) || in.eof()) {
            keep(current);
            continue;
        }
        // Continued: the physical lines are joined into a copy.
        std::string logical(current);
        while (backslash_at(logical, e) && !in.eof()) {
            check_line_break(logical, e, current);
            logical.erase(logical.size() - 2);
            current = in.read();
            logical += current;
            e = last_non_blank(logical);
        }
        keep(logical);
    }
    return lines;
}

line_filter line_filter::everything() {
    line_filter all;
    all.lengths.fill(~std::uint64_t{0});
    all.lengths_by_last.fill(~std::uint64_t{0});
    return all;
}

void line_filter::add(std::string_view text) {
    if (text.empty()) return;  // a plain line is never empty
    const std::uint64_t bit = std::uint64_t{1} << std::min<std::size_t>(text.size(), 63);
    lengths[static_cast<unsigned char>(text.front())] |= bit;
    lengths_by_last[static_cast<unsigned char>(text.back())] |= bit;
}

line_list_file::line_list_file(std::string path, file_mode mode)
    : path_(std::move(path)), mode_(mode), file_(platform::open_regular_file(path_)) {
    if (!file_ && mode_ == file_mode::required) throw failure::file_not_found(path_);
    // The reads go straight into the scan's own buffer.
    if (file_) std::setvbuf(file_.get(), nullptr, _IONBF, 0);
}

bool line_list_file::scan(const line_filter& filter, line_visitor& visitor, std::size_t buffer_bytes) {
    std::FILE* const file = file_.get();
    if (file == nullptr) return false;
    constexpr std::size_t limit = formats::text_limits::line_list_bytes;
    // A file known to be too large is refused before any of its lines.
    std::uint64_t size = 0;
    if (platform::file_size(file, size) && size > limit) file_too_large(path_);
    std::rewind(file);
    // A line wholly inside one buffer is then within the line limit.
    buffer_bytes = std::clamp<std::size_t>(buffer_bytes, 1, formats::text_limits::line_list_line_bytes);
    // One byte in front of the buffer: the scan may look at the byte before
    // a line that starts the chunk.
    const std::unique_ptr<char[]> room(new char[buffer_bytes + 1]);
    room[0] = '\n';
    char* const buffer = room.get() + 1;
    line_scanner scanner(path_, filter, visitor);
    // read_line_list reads the whole file before its first line: a file that
    // turns out too large or unreadable is that error even when one of its
    // lines was malformed. After a line's error the rest is only read.
    std::exception_ptr line_error;
    std::size_t total = 0;
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, buffer_bytes, file);
        if (got > limit - total) file_too_large(path_);
        total += got;
        if (!line_error) {
            try {
                scanner.chunk(buffer, got);
            } catch (const failure&) {
                line_error = std::current_exception();
            }
        }
        if (got < buffer_bytes) break;
    }
    if (std::ferror(file)) {
        if (mode_ == file_mode::optional) return false;
        throw failure::file_not_found(path_);
    }
    if (line_error) std::rethrow_exception(line_error);
    scanner.finish();
    return true;
}

namespace detail {

line_sieve line_sieve::of(const line_filter& filter) {
    line_sieve sieve;
    // An empty plain line and a comment are never shown: no bit for length
    // 0, and none for a line that begins with "#".
    for (std::size_t c = 0; c < 256; ++c)
        sieve.exact[c] = {filter.lengths[c] & ~std::uint64_t{1}, filter.lengths_by_last[c]};
    sieve.exact[static_cast<unsigned char>('#')].by_first = 0;
    // Lengths 1 to 62: the lines that lie inside a block.
    constexpr std::uint64_t inside = ((std::uint64_t{1} << 63) - 1) & ~std::uint64_t{1};
    for (std::size_t c = 0; c < 256; ++c) {
        for (std::uint64_t m = sieve.exact[c].by_first & inside; m != 0; m &= m - 1) {
            const auto n = static_cast<std::size_t>(std::countr_zero(m));
            sieve.heads[(c + head_shift[n]) % 128] |= static_cast<std::uint8_t>(1u << (n % 8));
        }
        for (std::uint64_t m = sieve.exact[c].by_last & inside; m != 0; m &= m - 1) {
            const auto n = static_cast<std::size_t>(std::countr_zero(m));
            sieve.tails[(c + tail_shift[n]) % 128] |= static_cast<std::uint8_t>(1u << (n % 8));
        }
    }
    return sieve;
}

std::vector<block_reader> block_readers() {
    std::vector<block_reader> readers;
#ifdef QV_LINE_LIST_WIDE
    const platform::x86_features has = platform::processor_features();
    const bool bits = has.bmi && has.bmi2 && has.popcnt;
    if (has.avx512bw && has.avx512vbmi && has.avx512vbmi2 && bits && has.lzcnt)
        readers.push_back({"avx512vbmi2", scan_block_avx512, index_avx512, mark_avx512vbmi2});
    if (has.avx512bw && bits) readers.push_back({"avx512bw", scan_block_avx512, index_avx512});
    if (has.avx2 && bits) readers.push_back({"avx2", scan_block_avx2, index_avx2});
#endif
#ifdef QV_LINE_LIST_SSE2
    readers.push_back({"sse2", scan_block_sse2, index_sse2});
#else
    readers.push_back({"bytes", scan_block_sse2, index_sse2});
#endif
    return readers;
}

}  // namespace detail

void check_line_list(const std::string& path, file_mode mode) {
    null_visitor nothing;
    line_list_file(path, mode).scan(line_filter{}, nothing);
}

}  // namespace config
