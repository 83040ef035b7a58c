// The program's start on POSIX before the toolkit: the command line it answers, and the check
// that enough file descriptors can be had.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "runtime/posix/command_line.h"
#include "runtime/posix/descriptors.h"

namespace orvanel::runtime::posix {
namespace {

// What a stream got, read back from the start.
std::string Contents(std::FILE* file) {
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        text += static_cast<char>(c);
    }
    return text;
}

struct Answer {
    std::optional<int> status;
    std::string out;
    std::string err;
};

Answer AnswerTo(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "orvanel");
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Answer answer{AnswerCommandLine(static_cast<int>(arguments.size()), arguments.data(), out, err),
                  Contents(out), Contents(err)};
    std::fclose(out);
    std::fclose(err);
    return answer;
}

TEST(CommandLineTest, AnswersTheFirstOptionBeforeAnyDoubleDash) {
    const std::string help = AnswerTo({"--help"}).out;
    ASSERT_EQ(help.rfind("Usage: orvanel [--help | --version]\n", 0), 0U) << help;
    ASSERT_EQ(help.back(), '\n');
    const std::string version = AnswerTo({"--version"}).out;
    ASSERT_EQ(version.rfind("orvanel ", 0), 0U) << version;

    struct Case {
        std::vector<const char*> arguments;
        std::string out;  // empty: the window opens
    };
    const std::vector<Case> cases = {
        {{}, ""},
        {{"-style", "fusion", "--version", "--help"}, version},
        {{"extra", "--help", "--version"}, help},
        {{"--", "--version"}, ""},
        {{"extra", "--", "--help"}, ""},
        {{"--help", "--", "x"}, help},
        {{"-", "--version"}, version},
        // Only the whole words: no abbreviations, values or single dashes.
        {{"--vers", "-version", "--help=all", "--Help", "-h", "-v"}, ""},
    };
    for (const Case& c : cases) {
        std::string named;
        for (const char* argument : c.arguments) {
            named += std::string(" ") + argument;
        }
        SCOPED_TRACE("orvanel" + named);
        const Answer answer = AnswerTo(c.arguments);
        EXPECT_EQ(answer.status, c.out.empty() ? std::nullopt : std::optional<int>(0));
        EXPECT_EQ(answer.out, c.out);
        EXPECT_EQ(answer.err, "");
    }
}

TEST(CommandLineTest, StopsAtANullArgumentWhateverTheCount) {
    const char* arguments[] = {"orvanel", nullptr, "--version"};
    EXPECT_EQ(AnswerCommandLine(3, arguments, stdout, stderr), std::nullopt);
}

TEST(CommandLineTest, AnAnswerThatCannotBeWrittenFails) {
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    std::FILE* err = std::tmpfile();
    const char* arguments[] = {"orvanel", "--version"};
    EXPECT_EQ(AnswerCommandLine(2, arguments, full, err), 1);
    EXPECT_EQ(Contents(err), "orvanel: cannot write to standard output: No space left on device\n");
    std::fclose(full);
    std::fclose(err);
}

size_t OpenDescriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// In a child process, under a limit of so many descriptors: whether count more can be had.
// -1 when the child failed.
int ShortUnderLimit(rlim_t limit, int count) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only the standard streams, as the program starts with.
        for (int fd = 3; fd < 1024; ++fd) {
            ::close(fd);
        }
        const rlimit lowered{limit, limit};
        if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) {
            ::_exit(100);
        }
        const auto error = DescriptorsShort(count);
        ::_exit(!error ? 0 : *error == EMFILE ? 1 : 101);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST(DescriptorsTest, CountsWhatTheLimitLeavesBesideTheStandardStreams) {
    EXPECT_EQ(ShortUnderLimit(19, 16), 0);
    EXPECT_EQ(ShortUnderLimit(18, 16), 1);
    EXPECT_EQ(ShortUnderLimit(4, 1), 0);
    EXPECT_EQ(ShortUnderLimit(3, 1), 1);
    EXPECT_EQ(ShortUnderLimit(3, 0), 0);
}

TEST(DescriptorsTest, LeavesNothingOpen) {
    const size_t before = OpenDescriptors();
    EXPECT_EQ(DescriptorsShort(64), std::nullopt);
    EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
}  // namespace orvanel::runtime::posix
