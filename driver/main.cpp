// quorvelcompiler: compiles a voice-control configuration against a language
// kit into the files the device boots from.
#include "driver/driver.h"

int main(int argc, char** argv) { return driver::run_compiler(argc, argv); }
