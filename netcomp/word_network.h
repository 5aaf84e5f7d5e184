// Grammar nodes, rules and the word network built from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct word_network {
};
