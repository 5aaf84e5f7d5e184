// Triphones, network entries and the word phone table.
#pragma once

#include <cstdint>
#include <vector>

struct compiler_context;

struct phone_network {
};
