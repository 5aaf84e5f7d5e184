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
