/*
 * Hands saved files to Python scripts in a child process and turns their JSON output into values
 * the tests can compare. readWorkbook and compoundFileProblems both go through runScript, and both
 * check for its null before they look inside the result. TempFolder gives a test its own place to
 * save, and readFileBytes loads a file unchanged into a string.
 */
#include "outputs/xls/tests/XlsReadBack.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace kv::test {

namespace {

// Runs one of the checking scripts beside this file with /usr/bin/python3 and parses what it
// prints; null (and a failure of the calling test) when it cannot be run or fails.
nlohmann::json runScript(const char* name, const std::vector<std::string>& args) {
    const std::string script = std::string(KV_SOURCE_DIR) + "/outputs/xls/tests/" + name;
    std::vector<char*> argv{const_cast<char*>("python3"), const_cast<char*>(script.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) {
        ADD_FAILURE() << "pipe failed";
        return nullptr;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execv("/usr/bin/python3", argv.data());
        // Reached when execv fails. _exit skips the exit handlers inherited from the test program,
        // and 127 makes the status check below report the failure.
        _exit(127);
    }
    // The parent must close its copy of the write end, or the read loop would never see the end of
    // the output.
    close(out[1]);
    std::string text;
    std::array<char, 65536> buf;
    ssize_t n;
    while ((n = read(out[0], buf.data(), buf.size())) > 0) text.append(buf.data(), static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    // Waits only once the output is drained: a child blocked on a full pipe would never exit.
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << name << " could not read " << (args.empty() ? std::string() : args[0]);
        return nullptr;
    }
    return nlohmann::json::parse(text);
}

}  // namespace

nlohmann::json readWorkbook(const std::filesystem::path& file) {
    nlohmann::json book = runScript("xls_dump.py", {file.string()});
    if (book.is_null()) return book;
    // Reported problems fail the test, but the book is still returned so that its contents can be
    // compared too.
    if (!book["problems"].empty()) ADD_FAILURE() << file << ": " << book["problems"].dump();
    return book;
}

std::vector<std::string> compoundFileProblems(
    const std::filesystem::path& file,
    const std::vector<std::pair<std::string, std::filesystem::path>>& streams) {
    std::vector<std::string> args{file.string()};
    for (const auto& [name, content] : streams) args.push_back(name + "=" + content.string());
    const nlohmann::json result = runScript("cfb_check.py", args);
    if (result.is_null()) return {"cfb_check.py failed"};
    return result["problems"].get<std::vector<std::string>>();
}

TempFolder::TempFolder() {
    std::random_device rd;
    m_path = std::filesystem::temp_directory_path() /
             ("kv_xls_test_" + std::to_string(getpid()) + "_" + std::to_string(rd()));
    std::filesystem::create_directories(m_path);
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_path, ec);
}

std::string readFileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace kv::test
