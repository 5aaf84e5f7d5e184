// bench_fastest RUNS COMMAND [ARGS...]: runs the command RUNS times (its
// output thrown away) and prints "WALL CPU": the fastest wall-clock time and
// the fastest processor time (user + system, as the kernel accounts the
// child) of the runs, in seconds with microseconds. The shell's `time`
// prints milliseconds, too coarse for runs of a few milliseconds.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_fastest RUNS COMMAND [ARGS...]\n");
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    double wall = std::numeric_limits<double>::max(), cpu = wall;
    for (int k = 0; k < runs; ++k) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child < 0) {
            std::perror("bench_fastest: fork");
            return 2;
        }
        if (child == 0) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            execvp(argv[2], argv + 2);
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (wait4(child, &status, 0, &usage) != child) {
            std::perror("bench_fastest: wait4");
            return 2;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
            std::fprintf(stderr, "bench_fastest: %s could not be run\n", argv[2]);
            return 2;
        }
        const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        wall = std::min(wall, took.count());
        cpu = std::min(cpu, seconds(usage.ru_utime) + seconds(usage.ru_stime));
    }
    std::printf("%.6f %.6f\n", wall, cpu);
    return 0;
}
