// Helpers of the device image tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

// The bytes of a table file holding these 16-bit words, least significant
// byte first, each value cut to its low 16 bits.
inline std::string table_bytes(const std::vector<std::int32_t>& words) {
    std::string bytes;
    for (std::int32_t word : words) {
        auto low = static_cast<std::uint16_t>(word);
        bytes += static_cast<char>(low & 0xFF);
        bytes += static_cast<char>(low >> 8);
    }
    return bytes;
}

// The 25-byte calendar form of a time stamp, "Sun Dec 13 14:00:36 2026\n"
// (the line end as CR LF where text files have them).
inline bool is_calendar_stamp(const std::string& stamp) {
    auto digit = [&](std::size_t at, char highest) { return stamp[at] >= '0' && stamp[at] <= highest; };
    const std::string days = "Sun Mon Tue Wed Thu Fri Sat ", months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec ";
    if (stamp.size() < 25 || (stamp.substr(24) != "\n" && stamp.substr(24) != "\r\n")) return false;
    std::size_t day = days.find(stamp.substr(0, 4)), month = months.find(stamp.substr(4, 4));
    return day != std::string::npos && day % 4 == 0 && month != std::string::npos && month % 4 == 0 &&
           (stamp[8] == ' ' || digit(8, '3')) && digit(9, '9') && stamp[10] == ' ' && digit(11, '2') &&
           digit(12, '9') && stamp[13] == ':' && digit(14, '5') && digit(15, '9') && stamp[16] == ':' &&
           digit(17, '6') && digit(18, '9') && stamp[19] == ' ' && digit(20, '9') && digit(21, '9') &&
           digit(22, '9') && digit(23, '9');
}
