// Byte order of the binary files: the language files are little-endian
// throughout; the device files are 16-bit words in the byte order the device
// asks for (most or least significant byte first).
//
// Writers append to a byte buffer (std::string or std::vector<std::uint8_t>);
// readers take a byte span and a position and give nothing when the value
// does not lie wholly inside the span.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace formats {

// The two byte buffers the writers fill.
template <typename T>
concept byte_buffer = std::same_as<T, std::string> || std::same_as<T, std::vector<std::uint8_t>>;

// One byte: the low 8 bits of value.
template <byte_buffer Buffer>
void put_u8(Buffer& out, unsigned value) {
    out.push_back(static_cast<typename Buffer::value_type>(value & 0xFFu));
}

// The low 16 bits of value, least significant byte first.
template <byte_buffer Buffer>
void put_u16_le(Buffer& out, unsigned value) {
    put_u8(out, value);
    put_u8(out, value >> 8);
}

// The low 16 bits of value, most significant byte first.
template <byte_buffer Buffer>
void put_u16_be(Buffer& out, unsigned value) {
    put_u8(out, value >> 8);
    put_u8(out, value);
}

// 32 bits, least significant byte first.
template <byte_buffer Buffer>
void put_u32_le(Buffer& out, std::uint32_t value) {
    put_u16_le(out, value & 0xFFFFu);
    put_u16_le(out, value >> 16);
}

// 32 bits, most significant byte first.
template <byte_buffer Buffer>
void put_u32_be(Buffer& out, std::uint32_t value) {
    put_u16_be(out, value >> 16);
    put_u16_be(out, value & 0xFFFFu);
}

// The little-endian value starting at byte pos; nothing when it does not lie
// wholly inside bytes.
inline std::optional<std::uint16_t> read_u16_le(std::span<const std::uint8_t> bytes, std::size_t pos) {
    if (pos > bytes.size() || bytes.size() - pos < 2) return std::nullopt;
    return static_cast<std::uint16_t>(bytes[pos] | bytes[pos + 1] << 8);
}
inline std::optional<std::uint32_t> read_u32_le(std::span<const std::uint8_t> bytes, std::size_t pos) {
    if (pos > bytes.size() || bytes.size() - pos < 4) return std::nullopt;
    return std::uint32_t(bytes[pos]) | std::uint32_t(bytes[pos + 1]) << 8 | std::uint32_t(bytes[pos + 2]) << 16 |
           std::uint32_t(bytes[pos + 3]) << 24;
}

}  // namespace formats
