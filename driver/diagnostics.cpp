/*
 * Prints numbered diagnostics on standard output; a warning returns to its caller, while both
 * error reports finish in end_with_errors and never return.
 */
#include "driver/diagnostics.h"

#include <cstdlib>
#include <iostream>

#include "driver/run_settings.h"

void report_warning(int code, const std::string& message) {
    std::cout << "\n " << " !!!! Warning !!!!" << std::endl;
    std::cout << "  " << message << std::endl;
    std::cout << "  WC:" << code << std::endl;
}

void report_error(int code, const std::string& message) {
    std::cout << "\n " << " ! Error: " << message << std::endl;
    std::cout << " EC:" << code << std::endl;
    end_with_errors(code);
}

void report_internal_error(int code) {
    std::cout << "\n Internal Error" << std::endl;
    std::cout << " Please report this bug" << std::endl;
    std::cout << " EC:" << code << std::endl;
    end_with_errors(code);
}

void end_with_errors(int status) {
    std::cout << "\n " << program_name << " has is ended with errors." << std::endl;
    // Runs static destructors and flushes open C streams, but does not unwind the stack:
    // destructors of the callers' local objects are skipped.
    std::exit(status);
}
