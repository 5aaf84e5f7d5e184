#include "tests/support/test_support.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

std::string quote(const std::string& arg) {
#ifdef _WIN32
    std::string q = "\"";
    for (char c : arg) {
        if (c == '"') q += '\\';
        q += c;
    }
    return q + "\"";
#else
    std::string q = "'";
    for (char c : arg) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
#endif
}

#ifdef _WIN32
std::string without_carriage_returns(const std::string& text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) plain += text[i];
    return plain;
}
#endif

// Where the running test keeps its files: test-work/<TestSuite.TestName>/.
// ctest runs every test case as a process of its own and several at a time,
// so nothing below test-work may be shared between two tests. Outside a test
// (a test suite's set-up) the folder belongs to this process instead: two
// processes of one test program may set up the same suite at the same time.
fs::path work_area() {
    const fs::path root = fs::path(QV_BINARY_ROOT) / "test-work";
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        // Parameterised tests are named "Prefix/Suite.Test/3": one folder level.
        std::replace(name.begin(), name.end(), '/', '-');
        return root / name;
    }
    // Process ids are reused: the folder goes when its process ends, so a
    // later process never finds stale files, and test-work does not grow.
    // A death-test child inherits the path but must leave the folder to its
    // parent.
    static const int owner = getpid();
    static const fs::path own = root / ("process-" + std::to_string(owner));
    static const bool cleanup = [] {
        std::atexit([] {
            std::error_code ignored;
            if (getpid() == owner) fs::remove_all(own, ignored);
        });
        return true;
    }();
    (void)cleanup;
    return own;
}

}  // namespace

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool file_exists(const std::string& path) { return fs::exists(path); }

void copy_tree(const std::string& from, const std::string& to) {
    // File by file, removing what is in the way: MinGW's std::filesystem
    // refuses to copy a directory into an existing one or over a file.
    for (const auto& entry : fs::recursive_directory_iterator(from)) {
        const fs::path target = fs::path(to) / fs::relative(entry.path(), from);
        if (entry.is_directory()) fs::create_directories(target);
        else {
            fs::create_directories(target.parent_path());
            fs::remove(target);
            fs::copy_file(entry.path(), target);
        }
    }
}

std::map<std::string, std::string> directory_snapshot(const std::string& directory) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        const std::string name = fs::relative(entry.path(), directory).generic_string();
        entries[name] = entry.is_directory() ? "<dir>" : read_file(entry.path().string());
    }
    return entries;
}

std::string fresh_directory(const std::string& name) {
    fs::path dir = work_area() / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.generic_string();
}

program_result run_program(const std::string& program, const std::vector<std::string>& args,
                           const std::string& cwd) {
    static int counter = 0;
    fs::path capture = work_area() / "capture";
    fs::create_directories(capture);
    // The process id keeps a death-test child's captures apart from its
    // parent's, which has the same counter.
    std::string stem =
        (capture / ("run" + std::to_string(getpid()) + "-" + std::to_string(++counter))).generic_string();
    std::string in_path = stem + ".in", out_path = stem + ".out", err_path = stem + ".err";

    std::ostringstream cmd;
    if (!cwd.empty()) cmd << "cd " << quote(cwd) << " && ";
    cmd << quote(program);
    for (const auto& a : args) cmd << ' ' << quote(a);
    cmd << " <" << quote(in_path) << " >" << quote(out_path) << " 2>" << quote(err_path);
    write_file(in_path, "");

    std::string line = cmd.str();
#ifdef _WIN32
    line = "\"" + line + "\"";  // cmd.exe strips one pair of outer quotes
#endif
    int raw = std::system(line.c_str());
#ifdef _WIN32
    // -1 means the command interpreter itself could not be started, and
    // 9009 that it started but could not start the program (its status for
    // a command it cannot find): either way the program never ran. Under
    // wine both happen now and then when the host is busy (9009 once in a
    // CI run, for a program that ran in the tests before and after). Try
    // again a few times before reporting it as the run's status; none of
    // our programs exits with 9009.
    for (int attempt = 1; (raw == -1 || raw == 9009) && attempt <= 4; ++attempt) {
        std::cerr << "run_program: the command interpreter did not start the program (status " << raw
                  << ", errno " << errno << "), attempt " << attempt + 1 << '\n';
        std::this_thread::sleep_for(std::chrono::milliseconds(250 * attempt));
        raw = std::system(line.c_str());
    }
#endif
    program_result r;
#ifdef _WIN32
    r.status = raw;
#else
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    // What the program printed is in the result now; old captures would only
    // pile up below the build tree.
    for (const auto& path : {in_path, out_path, err_path}) {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
#ifdef _WIN32
    // The console streams are text mode on Windows: every line feed the
    // program writes arrives as CR LF. Tests compare the text itself.
    r.out = without_carriage_returns(r.out);
    r.err = without_carriage_returns(r.err);
#endif
    return r;
}

std::string build_language_kit(const std::string& name, const std::map<std::string, std::string>& sources) {
    std::string src = fresh_directory(name + "-src");
    for (const auto& [file, text] : sources) write_file(src + "/" + file, text);
    std::string kit = fresh_directory(name + "-kit");
    program_result r = run_program(QV_LANGKIT, {src, kit});
    EXPECT_EQ(r.status, 0) << r.err;
    return kit + "/";
}

std::string warning_block(const std::string& message, int code) {
    return "\n  !!!! Warning !!!!\n  " + message + "\n  WC:" + std::to_string(code) + "\n";
}

std::string error_block(const std::string& message, int code) {
    return "\n  ! Error: " + message + "\n EC:" + std::to_string(code) +
           "\n\n QuorvelCompiler has is ended with errors.\n";
}

std::string internal_error_block(int code) {
    return "\n Internal Error\n Please report this bug\n EC:" + std::to_string(code) +
           "\n\n QuorvelCompiler has is ended with errors.\n";
}
