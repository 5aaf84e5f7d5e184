// Stored ZIP archives and CRC-32.
#include "studio/zip.h"

#include <array>
#include <limits>
#include <stdexcept>

namespace studio {

namespace {

// Entry n is what eight shift-and-xor steps, low bit first, make of the byte n, so crc32 can take
// a whole byte per lookup. For n = 128 seven shifts leave 1, and the eighth gives 0xEDB88320.
std::array<std::uint32_t, 256> make_crc_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// ZIP fields are little-endian.
void put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// Low half first, so the signature 0x04034b50 comes out as the bytes 50 4B 03 04, "PK" and 3, 4.
void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// DOS date: years since 1980 from bit 9, month from bit 5, day in the low five bits. Month and day
// count from 1, so this is 33 and not 0.
constexpr std::uint32_t dos_date_1980_01_01 = (0 << 9) | (1 << 5) | 1;

// The limit leaves out 0xFFFFFFFF, which ZIP64 uses as its marker; the largest size passed on is
// 0xFFFFFFFE.
std::uint32_t checked32(std::size_t size, const char* what) {
    if (size > std::numeric_limits<std::uint32_t>::max() - 1) throw std::length_error(std::string(what) + " too large for a ZIP archive");
    return static_cast<std::uint32_t>(size);
}

}  // namespace

std::uint32_t crc32(const std::string& bytes) {
    static const auto table = make_crc_table();
    // Starting from all ones makes leading zero bytes count. Empty input gives 0, as the final xor
    // undoes the start value.
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& files) {
    if (files.size() > 0xFFFF) throw std::length_error("too many files for a ZIP archive");
    std::string out;
    std::string central;
    for (const auto& [name, bytes] : files) {
        if (name.size() > 0xFFFF) throw std::length_error("file name too long for a ZIP archive");
        // Taken before the header is appended: the central directory entry must point at the start
        // of this file's local header.
        const std::uint32_t offset = checked32(out.size(), "archive");
        const std::uint32_t size = checked32(bytes.size(), name.c_str());
        const std::uint32_t crc = crc32(bytes);
        // Local file header.
        put32(out, 0x04034b50);
        put16(out, 10);  // version needed: 1.0
        put16(out, 0);   // flags
        put16(out, 0);   // method: stored
        put16(out, 0);   // time 00:00
        put16(out, dos_date_1980_01_01);
        put32(out, crc);
        // Compressed and uncompressed size, equal because the bytes are stored as they are.
        put32(out, size);
        put32(out, size);
        put16(out, static_cast<std::uint32_t>(name.size()));
        put16(out, 0);  // extra field length
        out += name;
        out += bytes;
        // Central directory entry.
        put32(central, 0x02014b50);
        put16(central, 20);  // made by: MS-DOS, 2.0
        put16(central, 10);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, dos_date_1980_01_01);
        put32(central, crc);
        put32(central, size);
        put32(central, size);
        put16(central, static_cast<std::uint32_t>(name.size()));
        put16(central, 0);  // extra
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        put32(central, 0);  // external attributes
        put32(central, offset);
        central += name;
    }
    // Must be read before central is appended, as the end record needs the place where the
    // directory begins.
    const std::uint32_t central_offset = checked32(out.size(), "archive");
    const std::uint32_t central_size = checked32(central.size(), "archive");
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // Entries on this disk and entries in all: the same number, since the archive is a single
    // volume.
    put16(out, static_cast<std::uint32_t>(files.size()));
    put16(out, static_cast<std::uint32_t>(files.size()));
    put32(out, central_size);
    put32(out, central_offset);
    put16(out, 0);  // comment length
    return out;
}

}  // namespace studio
