// The logical lines of a file holding these bytes, as the driver reads
// the configuration file and the word lists.
#pragma once

#include <string>

#include "config/line_list.h"
#include "tests/support/test_support.h"

inline config::text_list lines_of(const std::string& bytes) {
    std::string path = fresh_directory("config-lines") + "/input.txt";
    write_file(path, bytes);
    return config::read_line_list(path, config::file_mode::required);
}
