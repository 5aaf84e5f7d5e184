// A ZIP archive of a few files, stored without compression: what the page
// offers as the card download. The layout is that of the ZIP application
// note (local headers, central directory, end record); no ZIP64, so the
// files stay below 4 GiB and 65535 entries, far above a card.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace studio {

// CRC-32 of the bytes (polynomial 0xEDB88320, as ZIP and PNG use it).
std::uint32_t crc32(const std::string& bytes);

// The archive of the files (name, bytes) in the given order; every file
// dated 1980-01-01 00:00 so the same card gives the same bytes.
// std::length_error when a name or file is too large for the format.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace studio
