// Running another program (Graphviz's dot) as a child process: the program
// is found on the search path and gets its arguments as a vector, never
// through a shell, so no argument is ever read as shell syntax.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

namespace platform {

// The child's exit status; child_not_started when the program cannot be
// found or started, child_failed when it ended abnormally.
inline constexpr int child_not_started = -1;
inline constexpr int child_failed = -2;

// argv[0] names the program; the call waits for it to end. The child's
// standard streams are those of this process.
inline int run_child(const std::vector<std::string>& argv) {
    if (argv.empty()) return child_not_started;
#ifdef _WIN32
    // The Windows C runtime joins the arguments into one command line; each
    // is quoted so blanks in paths survive.
    std::vector<std::string> quoted;
    for (const std::string& arg : argv) {
        std::string q = "\"";
        for (char c : arg) {
            if (c == '"') q += '\\';
            q += c;
        }
        quoted.push_back(q + "\"");
    }
    std::vector<const char*> pointers;
    for (const std::string& q : quoted) pointers.push_back(q.c_str());
    pointers.push_back(nullptr);
    intptr_t status = _spawnvp(_P_WAIT, argv[0].c_str(), pointers.data());
    return status < 0 ? child_not_started : static_cast<int>(status);
#else
    std::vector<char*> pointers;
    for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
    pointers.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0].c_str(), nullptr, nullptr, pointers.data(), environ) != 0)
        return child_not_started;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return child_failed;
    }
    if (!WIFEXITED(status)) return child_failed;
    // posix_spawnp may report a program it could not run as exit status 127.
    return WEXITSTATUS(status) == 127 ? child_not_started : WEXITSTATUS(status);
#endif
}

}  // namespace platform
