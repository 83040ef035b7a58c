// A save that fails part way, on a full disk, at a file-size limit or at any byte, leaves the
// file as it was.

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>

#include "tests/runtime/posix/posix_files_test.h"

namespace orvanel::runtime::files_test {
namespace {

TEST_F(PosixFilesTest, AFullDiskLeavesNothingBehind) {
    fs::create_symlink("/dev/full", dir_ / "Saved.txt");
    const auto failure = files_.Append(u"Saved.txt", "block\r\n");
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->reason, u"No space left on device");
    EXPECT_TRUE(fs::is_symlink(dir_ / "Saved.txt"));
}

// The program's own dispositions, SIGXFSZ's default among them, stand while a file-size limit
// cuts the block part way; what got in is taken back out.
TEST_F(PosixFilesTest, AFileSizeLimitCutsTheBlockAndTheSaveIsTakenBack) {
    struct Case {
        const char* what;
        std::optional<std::string> before;  // the file's content, if it exists
        rlim_t limit;
    };
    const Case cases[] = {
        {"an existing file", "earlier\r\n", 12},
        {"the file this save creates", std::nullopt, 2},
        {"a file already at the limit", "earlier\r\n", 9},
    };
    for (const auto& [what, before, limit] : cases) {
        SCOPED_TRACE(what);
        fs::remove(dir_ / "Saved.txt");
        if (before) {
            Write(dir_ / "Saved.txt", *before);
        }
        const int status = InChild([&, limit = limit] {
            ::signal(SIGXFSZ, SIG_DFL);
            sigset_t maskBefore;
            ::pthread_sigmask(SIG_SETMASK, nullptr, &maskBefore);
            const rlimit cap{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &cap);

            const auto failure = files_.Append(u"Saved.txt", std::string(kBlock));

            sigset_t maskAfter;
            sigset_t pending;
            ::pthread_sigmask(SIG_SETMASK, nullptr, &maskAfter);
            ::sigpending(&pending);
            struct sigaction disposition {};
            ::sigaction(SIGXFSZ, nullptr, &disposition);
            return failure && failure->reason == u"File too large" &&
                   ::sigismember(&maskAfter, SIGXFSZ) == ::sigismember(&maskBefore, SIGXFSZ) &&
                   ::sigismember(&maskAfter, SIGPIPE) == ::sigismember(&maskBefore, SIGPIPE) &&
                   ::sigismember(&pending, SIGXFSZ) == 0 && disposition.sa_handler == SIG_DFL;
        });
        EXPECT_EQ(status, 0);
        if (before) {
            EXPECT_EQ(Read(dir_ / "Saved.txt"), *before);
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "Saved.txt")));
        }
    }
}

// For every byte of the block, a write that fails there, and a disk that fails to keep the
// whole block: the file is byte for byte as it was, or not there if the save was to make it.
TEST_F(PosixFilesTest, AWriteThatFailsAtAnyByteLeavesTheFileAsItWas) {
    for (const bool existing : {true, false}) {
        for (size_t failAt = 0; failAt <= kBlock.size(); ++failAt) {
            SCOPED_TRACE(testing::Message() << (existing ? "existing file" : "new file")
                                            << ", failing at byte " << failAt);
            fs::remove(dir_ / "Saved.txt");
            if (existing) {
                Write(dir_ / "Saved.txt", "earlier\r\n");
            }
            size_t passed = 0;
            FileSystemCalls calls = FileSystemCalls::Real();
            // Short writes of up to 3 bytes, so the block goes in as several pieces.
            calls.write = [&](int fd, const void* data, size_t size) -> ssize_t {
                const size_t room = std::min({size, failAt - passed, size_t{3}});
                if (room == 0) {
                    errno = EIO;
                    return -1;
                }
                const ssize_t written = ::write(fd, data, room);
                passed += written > 0 ? static_cast<size_t>(written) : 0;
                return written;
            };
            calls.fsync = [](int) {
                errno = EIO;
                return -1;
            };
            PosixFiles failing(calls);

            const auto failure = failing.Append(u"Saved.txt", kBlock);
            ASSERT_TRUE(failure.has_value());
            EXPECT_EQ(failure->reason, u"Input/output error");
            if (existing) {
                EXPECT_EQ(Read(dir_ / "Saved.txt"), "earlier\r\n");
            } else {
                EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "Saved.txt")));
            }
        }
    }
}

}  // namespace
}  // namespace orvanel::runtime::files_test
