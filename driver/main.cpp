// quorvelcompiler: compiles a voice-control configuration against a language
// kit into the files the device boots from.
#include "driver/driver.h"
#include "platform/heap.h"
#include "platform/program_pages.h"

int main(int argc, char** argv) {
    platform::bring_in_program_pages();
    platform::reuse_freed_memory();
    // A compile of up to forty commands on a kit of some hundred thousand
    // words touches about 200 pages of heap (the lexicon's decoded blocks,
    // the model subset, the card's files). The guess is for such kits (in
    // huge pages it becomes one of 2 MiB; page by page, on a small kit of
    // about 50 pages, part of it goes unused). A run that only prints its
    // usage takes none.
    if (argc > 1) platform::populate_heap(640u << 10);
    return driver::run_compiler(argc, argv);
}
