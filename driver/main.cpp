// quorvelcompiler: compiles a voice-control configuration against a language
// kit into the files the device boots from.
#include "driver/driver.h"
#include "platform/heap.h"

int main(int argc, char** argv) {
    platform::reuse_freed_memory();
    return driver::run_compiler(argc, argv);
}
