// bench_fastest RUNS COMMAND [ARGS...] [--- COMMAND [ARGS...]]...: runs the
// command RUNS times (its output thrown away) and prints "WALL CPU": the
// fastest wall-clock time and the fastest processor time (user + system, as
// the kernel accounts the child) of the runs, in seconds with microseconds.
// The shell's `time` prints milliseconds, too coarse for runs of a few
// milliseconds.
//
// Several commands separated by "---" are run in turn, one run of each per
// round, and a line is printed for each in order: figures that are compared
// or subtracted (a program against the same program doing nothing) then come
// from the same stretch of time, not from two stretches of a machine whose
// load drifts in between.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

struct timed_command {
    char** argv;
    double wall = std::numeric_limits<double>::max();
    double cpu = std::numeric_limits<double>::max();
};

// One run; false when the command could not be run at all.
bool run_once(timed_command& command) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("bench_fastest: fork");
        return false;
    }
    if (child == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execvp(command.argv[0], command.argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        std::perror("bench_fastest: wait4");
        return false;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        std::fprintf(stderr, "bench_fastest: %s could not be run\n", command.argv[0]);
        return false;
    }
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    command.wall = std::min(command.wall, took.count());
    command.cpu = std::min(command.cpu, seconds(usage.ru_utime) + seconds(usage.ru_stime));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_fastest RUNS COMMAND [ARGS...] [--- COMMAND [ARGS...]]...\n");
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    std::vector<timed_command> commands{{argv + 2}};
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "---") != 0) continue;
        argv[i] = nullptr;   // ends the command before it
        if (i + 1 >= argc) {
            std::fprintf(stderr, "bench_fastest: nothing after ---\n");
            return 2;
        }
        commands.push_back({argv + i + 1});
    }
    for (int k = 0; k < runs; ++k)
        for (timed_command& command : commands)
            if (!run_once(command)) return 2;
    for (const timed_command& command : commands) std::printf("%.6f %.6f\n", command.wall, command.cpu);
    return 0;
}
