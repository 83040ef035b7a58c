#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "runtime/files.h"
#include "runtime/posix_files.h"
#include "tests/fakes/fake_runtime.h"

namespace orvanel::runtime {
namespace {

namespace fs = std::filesystem;

TEST(Windows1252Test, KeepsAsciiAndLatin1AndMapsTheRest) {
    EXPECT_EQ(ToWindows1252(u"Psalms 1:1 -> Blessed"), "Psalms 1:1 -> Blessed");
    EXPECT_EQ(ToWindows1252(u"Psalms\u00A0104"),
              "Psalms\xA0"
              "104");
    EXPECT_EQ(ToWindows1252(u"\u20AC\u2020\u2019\u0178"), "\x80\x86\x92\x9F");
    EXPECT_EQ(ToWindows1252(u"\u00E9\u00FF"), "\xE9\xFF");
    // Characters the code page lacks, a pair of surrogates counting as one.
    EXPECT_EQ(ToWindows1252(u"a\u0101b\U0001F600c\u0081"), "a?b?c?");
}

TEST(SequentialFileTest, HandsAllPrintedLinesToTheDiskInOneAppend) {
    fakes::FakeFiles files;
    SequentialFile file(files, u"Saved.txt");
    file.Print(u"");
    file.Print(u"Psalms\u00A032:3");
    file.Print(u"");
    EXPECT_TRUE(files.names.empty());
    EXPECT_EQ(file.Close(), std::nullopt);
    ASSERT_EQ(files.names, std::vector<std::u16string>{u"Saved.txt"});
    EXPECT_EQ(files.written,
              "\r\nPsalms\xA0"
              "32:3\r\n\r\n");
}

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

    // Runs the check in a child process, so that it may change its user or its limits.
    static int InChild(const std::function<bool()>& check) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::_exit(check() ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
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

TEST_F(PosixFilesTest, CreatesTheFileThenAppendsToIt) {
    EXPECT_EQ(files_.Append(u"Saved.txt", "one\r\n"), std::nullopt);
    EXPECT_EQ(files_.Append(u"Saved.txt", "two\r\n"), std::nullopt);
    EXPECT_EQ(Read(dir_ / "Saved.txt"), "one\r\ntwo\r\n");
}

TEST_F(PosixFilesTest, ANameTakenByADirectoryFailsAndNamesTheFullPath) {
    fs::create_directory(dir_ / "Saved.txt");
    const auto failure = files_.Append(u"Saved.txt", "x");
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->path, (dir_ / "Saved.txt").u16string());
    EXPECT_EQ(failure->reason, u"Is a directory");
    EXPECT_TRUE(fs::is_directory(dir_ / "Saved.txt"));
}

TEST_F(PosixFilesTest, AFullDiskLeavesNothingBehind) {
    fs::create_symlink("/dev/full", dir_ / "Saved.txt");
    const auto failure = files_.Append(u"Saved.txt", "block\r\n");
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->reason, u"No space left on device");
    EXPECT_TRUE(fs::is_symlink(dir_ / "Saved.txt"));
}

TEST_F(PosixFilesTest, APartWrittenBlockIsTakenBackOut) {
    Write(dir_ / "Saved.txt", "earlier\r\n");
    // The file may grow by three bytes only, so the write stops part way.
    const int status = InChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{12, 12};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const auto failure = files_.Append(u"Saved.txt", "\r\nPsalms 1:6\r\n\r\n");
        return failure.has_value() && failure->reason == u"File too large";
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Read(dir_ / "Saved.txt"), "earlier\r\n");
}

TEST_F(PosixFilesTest, AFailedFirstSaveLeavesNoFile) {
    const int status = InChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{2, 2};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return files_.Append(u"Saved.txt", "\r\nPsalms 1:6\r\n\r\n").has_value();
    });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "Saved.txt")));
}

TEST_F(PosixFilesTest, AReadOnlyFileIsNotWritten) {
    Write(dir_ / "Saved.txt", "earlier\r\n");
    fs::permissions(dir_ / "Saved.txt",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const int status = InChild([&] {
        const auto failure = BecomeUnprivileged() ? files_.Append(u"Saved.txt", "x") : std::nullopt;
        return failure.has_value() && failure->reason == u"Permission denied";
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Read(dir_ / "Saved.txt"), "earlier\r\n");
}

TEST_F(PosixFilesTest, ADirectoryThatMayNotBeWrittenGetsNoFile) {
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
    const int status = InChild([&] {
        const auto failure = BecomeUnprivileged() ? files_.Append(u"Saved.txt", "x") : std::nullopt;
        return failure.has_value() && failure->reason == u"Permission denied";
    });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(fs::exists(dir_ / "Saved.txt"));
}

}  // namespace
}  // namespace orvanel::runtime
