// The built quorvel program: check and words as a user runs them.
#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

const std::string kit = QV_BINARY_ROOT "/sample-kit";

}  // namespace
