// Other programs at the same file: another copy saving at once, a writer that takes no lock,
// and one that holds a lock on it.

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <thread>

#include "tests/runtime/posix/posix_files_test.h"

namespace orvanel::runtime::files_test {
namespace {

// Two instances of the program save into one file at once, one of them failing part way now
// and then: every confirmed block is there, whole, and nothing else.
TEST_F(PosixFilesTest, TwoProgramsSavingAtOnceKeepEveryConfirmedBlockWhole) {
    constexpr int kSaves = 60;
    const auto blockOf = [](char writer, int save) {
        std::string block = "\r\n" + std::string(1, writer) + std::to_string(1000 + save) + " ";
        return block + std::string(200, writer) + "\r\n\r\n";
    };
    const auto writer = [&](char name, bool failing) {
        const pid_t pid = ::fork();
        if (pid != 0) {
            return pid;
        }
        ::alarm(60);
        int save = 0;
        size_t passed = 0;
        FileSystemCalls calls = FileSystemCalls::Real();
        // Small pieces with a pause between them, so that another writer would come between;
        // every third save fails after some of its bytes.
        calls.write = [&](int fd, const void* data, size_t size) -> ssize_t {
            if (failing && save % 3 == 2 && passed >= static_cast<size_t>(save * 7 % 200)) {
                errno = ENOSPC;
                return -1;
            }
            std::this_thread::yield();
            const ssize_t written = ::write(fd, data, std::min(size, size_t{16}));
            passed += written > 0 ? static_cast<size_t>(written) : 0;
            return written;
        };
        PosixFiles files(calls);
        std::string confirmed;
        for (; save < kSaves; ++save) {
            passed = 0;
            if (!files.Append(u"Saved.txt", blockOf(name, save))) {
                confirmed += blockOf(name, save);
            }
        }
        Write(std::string(1, name) + ".confirmed", confirmed);
        ::_exit(0);
    };
    const pid_t first = writer('a', true);
    const pid_t second = writer('b', false);
    ASSERT_EQ(ExitStatus(first), 0);
    ASSERT_EQ(ExitStatus(second), 0);

    std::map<std::string, int> expected;
    for (const char* name : {"a.confirmed", "b.confirmed"}) {
        const std::string confirmed = Read(dir_ / name);
        for (size_t at = 0; at < confirmed.size(); at += blockOf('a', 0).size()) {
            ++expected[confirmed.substr(at, blockOf('a', 0).size())];
        }
    }
    EXPECT_FALSE(expected.empty());

    const std::string saved = Read(dir_ / "Saved.txt");
    std::map<std::string, int> found;
    ASSERT_EQ(saved.size() % blockOf('a', 0).size(), 0u);
    for (size_t at = 0; at < saved.size(); at += blockOf('a', 0).size()) {
        ++found[saved.substr(at, blockOf('a', 0).size())];
    }
    EXPECT_EQ(found, expected);
}

// Another program, one that takes no lock, appends while a save fails: its block stays, and
// the message says that part of this one stays with it.
TEST_F(PosixFilesTest, AFailedSaveNeverErasesWhatAnotherProgramAppendedMeanwhile) {
    Write(dir_ / "Saved.txt", "earlier\r\n");
    FileSystemCalls calls = FileSystemCalls::Real();
    bool first = true;
    calls.write = [&](int fd, const void* data, size_t size) -> ssize_t {
        if (!first) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                const int other = ::open("Saved.txt", O_WRONLY | O_APPEND);
                ::_exit(other >= 0 && ::write(other, "other\r\n", 7) == 7 ? 0 : 1);
            }
            EXPECT_EQ(ExitStatus(pid), 0);
            errno = EIO;
            return -1;
        }
        first = false;
        return ::write(fd, data, std::min(size, size_t{4}));
    };
    PosixFiles failing(calls);
    const auto failure = failing.Append(u"Saved.txt", kBlock);
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->reason.starts_with(u"Input/output error (part of the block stays"));
    EXPECT_EQ(Read(dir_ / "Saved.txt"),
              "earlier\r\n" + std::string(kBlock.substr(0, 4)) + "other\r\n");
}

// A lock that another program holds on the file makes the save wait a moment, not for ever:
// then it says so, and nothing is written.
TEST_F(PosixFilesTest, ALockAnotherProgramKeepsFailsTheSaveAfterAMoment) {
    Write(dir_ / "Saved.txt", "earlier\r\n");
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::alarm(20);
        ::close(ready[0]);
        ::close(release[1]);
        const int fd = ::open("Saved.txt", O_RDONLY);
        const bool locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
        char go = 0;
        const bool told = ::write(ready[1], locked ? "1" : "0", 1) == 1;
        const bool released = ::read(release[0], &go, 1) >= 0;
        ::_exit(told && released ? 0 : 1);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char locked = 0;
    ASSERT_EQ(::read(ready[0], &locked, 1), 1);
    ASSERT_EQ(locked, '1');

    const auto failure = files_.Append(u"Saved.txt", kBlock);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->reason, u"It is locked by another program");
    EXPECT_EQ(Read(dir_ / "Saved.txt"), "earlier\r\n");

    ASSERT_EQ(::write(release[1], "x", 1), 1);
    EXPECT_EQ(ExitStatus(holder), 0);
    EXPECT_EQ(files_.Append(u"Saved.txt", kBlock), std::nullopt);
    EXPECT_EQ(Read(dir_ / "Saved.txt"), "earlier\r\n" + std::string(kBlock));
    ::close(ready[0]);
    ::close(release[1]);
}

}  // namespace
}  // namespace orvanel::runtime::files_test
