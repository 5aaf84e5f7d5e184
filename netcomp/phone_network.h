// Triphones, network entries and the word phone table.
#pragma once

#include <cstdint>
#include <vector>

struct compiler_context;

struct phone_network {
};

// Compile steps after the word network exists (the compile step catches the
// text exceptions they raise).
int expand_variants(compiler_context& context);            // "+N" pronunciation variants
void create_hmm(compiler_context& context);                // word phone table and triphones
void expand_entries(compiler_context& context, int node);  // network entries from sentence node (1-based)
