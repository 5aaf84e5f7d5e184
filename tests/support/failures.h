// Error paths of the libraries as plain calls: the failure an action throws,
// and what the program prints for it.
#pragma once

#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "diagnostics/diagnostics.h"

// The failure action throws, or nothing when it returns normally.
inline std::optional<diagnostics::failure> failure_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const diagnostics::failure& stop) {
        return stop;
    }
    return std::nullopt;
}

// Expects action to throw a failure that ends a run with status, and returns
// what the program prints for it: standard output, then standard error.
inline std::string failure_output(const std::function<void()>& action, int status) {
    std::optional<diagnostics::failure> stop = failure_of(action);
    if (!stop) {
        ADD_FAILURE() << "no failure thrown; expected status " << status;
        return "";
    }
    EXPECT_EQ(stop->status(), status);
    std::ostringstream out, err;
    diagnostics::print_failure(*stop, out, err);
    return out.str() + err.str();
}

namespace diagnostics {
// Readable warnings in test failure messages.
inline void PrintTo(const warning& w, std::ostream* out) { *out << "warning " << w.code << " \"" << w.message << "\""; }
}  // namespace diagnostics

// What error 22 prints: the numbered block naming the card path on standard
// output, then "<path>: <the system's reason>" on standard error. The reason
// is the C library's wording, checked exactly where it is known (Linux).
inline void expect_not_written(const std::string& printed, const std::string& path,
                               [[maybe_unused]] const std::string& linux_reason) {
    const std::string block = "\n  ! Error: File : \"" + path + " \" can not be written\n EC:22\n"
                              "\n QuorvelCompiler has is ended with errors.\n" + path + ": ";
#ifdef _WIN32
    EXPECT_TRUE(printed.starts_with(block) && printed.ends_with("\n") && printed.size() > block.size() + 1)
        << printed;
#else
    EXPECT_EQ(printed, block + linux_reason + "\n");
#endif
}
