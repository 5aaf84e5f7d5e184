#include "driver/driver.h"

#include <iostream>

#include "driver/run_settings.h"
#include "platform/platform.h"

std::function<void()> grammar_ready_hook;

int run_compiler(int, const char* const*) {
    program_version += platform::version_suffix;
    std::cout << "\n   +---+ " << program_name << "  - " << program_version << " +---+  " << std::endl;
    return 0;
}
