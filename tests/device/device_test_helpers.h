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

// Runs action in a death-test child whose standard output goes to a file,
// expects it to end the process with status, and returns what it printed.
inline std::string exit_output(const std::function<void()>& action, int status) {
    const std::string capture = fresh_directory("device-exit-capture") + "/out.txt";
    EXPECT_EXIT(
        {
            std::ofstream file(capture, std::ios::binary);
            std::cout.rdbuf(file.rdbuf());
            action();
        },
        ::testing::ExitedWithCode(status), "");
    return read_file(capture);
}

// The closing block every error and internal error ends with.
inline std::string error_block(const std::string& message, int code) {
    return "\n  ! Error: " + message + "\n EC:" + std::to_string(code) + "\n\n QuorvelCompiler has is ended with errors.\n";
}
inline std::string internal_error_block(int code) {
    return "\n Internal Error\n Please report this bug\n EC:" + std::to_string(code) +
           "\n\n QuorvelCompiler has is ended with errors.\n";
}
