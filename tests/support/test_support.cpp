#include "tests/support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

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

std::string fresh_directory(const std::string& name) {
    fs::path dir = fs::path(QV_BINARY_ROOT) / "test-work" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.generic_string();
}

program_result run_program(const std::string& program, const std::vector<std::string>& args,
                           const std::string& cwd) {
    static int counter = 0;
    fs::path capture = fs::path(QV_BINARY_ROOT) / "test-work" / "capture";
    fs::create_directories(capture);
    // ctest runs test programs in parallel: the process id keeps their
    // captures apart.
    std::string stem =
        (capture / ("run" + std::to_string(getpid()) + "-" + std::to_string(++counter))).generic_string();
    std::string out_path = stem + ".out", err_path = stem + ".err";

    std::ostringstream cmd;
    if (!cwd.empty()) cmd << "cd " << quote(cwd) << " && ";
    cmd << quote(program);
    for (const auto& a : args) cmd << ' ' << quote(a);
    cmd << " <" << quote(fs::path(capture / "empty").generic_string()) << " >" << quote(out_path) << " 2>"
        << quote(err_path);
    write_file((capture / "empty").generic_string(), "");

    std::string line = cmd.str();
#ifdef _WIN32
    line = "\"" + line + "\"";  // cmd.exe strips one pair of outer quotes
#endif
    int raw = std::system(line.c_str());
    program_result r;
#ifdef _WIN32
    r.status = raw;
#else
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    r.out = read_file(out_path);
    r.err = read_file(err_path);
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

std::string exit_output(const std::function<void()>& action, int status) {
    // ctest runs test programs in parallel: one capture folder per process.
    const std::string capture = fresh_directory("exit-capture-" + std::to_string(getpid())) + "/out.txt";
    EXPECT_EXIT(
        {
            std::ofstream file(capture, std::ios::binary);
            std::cout.rdbuf(file.rdbuf());
            action();
        },
        ::testing::ExitedWithCode(status), "");
    return read_file(capture);
}
