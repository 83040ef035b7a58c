#pragma once

// What the tests of the POSIX file layer share: the block they save, and a scratch directory
// that is the working directory, with child processes for what must not touch the test runner.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "runtime/posix/posix_files.h"

namespace orvanel::runtime::files_test {

namespace fs = std::filesystem;

constexpr std::string_view kBlock =
    "\r\nPsalms 1:6 -> For the LORD knoweth the way of the righteous\r\n\r\n";

// A scratch directory that is also the working directory, as the program's would be.
class PosixFilesTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("orvanel-files-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        previous_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::permissions(dir_, fs::perms::owner_all);
        fs::remove_all(dir_);
    }

    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void Write(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Runs the check in a child process, so that it may change its user, limits or locale, or
    // be stopped if it hangs: a save that blocks fails the test instead of freezing it.
    static int InChild(const std::function<bool()>& check) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::alarm(20);
            bool passed = false;
            try {
                passed = check();
            } catch (...) {  // never back into the test runner, in a second process
            }
            ::_exit(passed ? 0 : 1);
        }
        return ExitStatus(pid);
    }
    static int ExitStatus(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Whether a child has ended or sleeps in a call to the system, by its state in /proc: "Z"
    // once it has ended and is not yet reaped, "S" while it waits on something. Reaps nothing.
    static bool DoneOrWaiting(pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t name = line.rfind(')');  // the name in parentheses may hold anything
        const char state =
            name == std::string::npos || name + 2 >= line.size() ? 'Z' : line[name + 2];
        return state == 'Z' || state == 'S';
    }

    // Drops root's right to ignore permissions; a plain user keeps being itself.
    static bool BecomeUnprivileged() {
        if (::geteuid() != 0) {
            return true;
        }
        constexpr uid_t kNobody = 65534;
        return ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
    }

    PosixFiles files_;
    fs::path dir_;
    fs::path previous_;
};

}  // namespace orvanel::runtime::files_test
