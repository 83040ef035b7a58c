// What a user may leave in the file's place by accident, refused at once with the reason: a
// directory, a pipe or a socket, a link to nowhere, a file or directory that may not be written.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "tests/runtime/posix/posix_files_test.h"

namespace orvanel::runtime::files_test {
namespace {

using namespace std::chrono_literals;

TEST_F(PosixFilesTest, ANameTakenByADirectoryFailsAndNamesTheFullPath) {
    fs::create_directory(dir_ / "Saved.txt");
    const auto failure = files_.Append(u"Saved.txt", "x");
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->path, (dir_ / "Saved.txt").u16string());
    EXPECT_EQ(failure->reason, u"Is a directory");
    EXPECT_TRUE(fs::is_directory(dir_ / "Saved.txt"));
}

// A pipe or a socket in the file's place is refused at once, without a byte written to it: a
// pipe may never be read, and its reader may go away in the middle of a block.
TEST_F(PosixFilesTest, APipeOrSocketIsRefusedAtOnce) {
    const std::map<std::string, std::function<void()>> obstacles = {
        {"a pipe without a reader", [] { ASSERT_EQ(::mkfifo("Saved.txt", 0666), 0); }},
        {"a pipe with a reader", [] { ASSERT_EQ(::mkfifo("Saved.txt", 0666), 0); }},
        {"a link to a pipe",
         [] {
             ASSERT_EQ(::mkfifo("pipe", 0666), 0);
             ASSERT_EQ(::symlink("pipe", "Saved.txt"), 0);
         }},
        {"a socket",
         [] {
             const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strcpy(address.sun_path, "Saved.txt");
             ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
             ASSERT_EQ(::listen(listener, 1), 0);  // left open until the test ends
         }},
    };
    for (const auto& [what, make] : obstacles) {
        SCOPED_TRACE(what);
        fs::remove(dir_ / "Saved.txt");
        fs::remove(dir_ / "pipe");
        make();
        const int reader =
            what == "a pipe with a reader" ? ::open("Saved.txt", O_RDONLY | O_NONBLOCK) : -1;
        const int status = InChild([&] {
            const auto failure = files_.Append(u"Saved.txt", std::string(kBlock));
            return failure && failure->path == (dir_ / "Saved.txt").u16string() &&
                   failure->reason.ends_with(u", not a regular file");
        });
        EXPECT_EQ(status, 0);
        if (reader >= 0) {
            char byte = 0;
            EXPECT_LE(::read(reader, &byte, 1), 0) << "the pipe got bytes";
            ::close(reader);
        }
    }
}

// The reader of a pipe stops reading, the pipe fills, and then the reader dies: a write would
// first block and then raise SIGPIPE.
TEST_F(PosixFilesTest, AFullPipeWhoseReaderDiesNeitherBlocksNorKills) {
    ASSERT_EQ(::mkfifo("Saved.txt", 0666), 0);
    const int reader = ::open("Saved.txt", O_RDONLY | O_NONBLOCK);
    const int filler = ::open("Saved.txt", O_WRONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_GE(filler, 0);
    const std::string chunk(4096, 'x');
    while (::write(filler, chunk.data(), chunk.size()) > 0) {
    }
    ::close(filler);

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(reader);  // the program is no reader of its own file
        ::alarm(20);
        const auto failure = files_.Append(u"Saved.txt", std::string(kBlock));
        ::_exit(failure && failure->reason == u"It is a named pipe (FIFO), not a regular file" ? 0
                                                                                               : 1);
    }
    // The reader goes once the save is done or stuck in the system, as a write to the full
    // pipe would be.
    while (!DoneOrWaiting(pid)) {
        std::this_thread::sleep_for(1ms);
    }
    ::close(reader);
    EXPECT_EQ(ExitStatus(pid), 0);
}

// A link whose target does not exist gets no file made behind it (the target may be on a drive
// that is not there just now), and the message says what is wrong.
TEST_F(PosixFilesTest, ALinkToNowhereIsReportedAsSuch) {
    fs::create_symlink("gone/Saved.txt", dir_ / "Saved.txt");
    const auto failure = files_.Append(u"Saved.txt", kBlock);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->reason, u"It is a link to gone/Saved.txt, which does not exist");
    EXPECT_EQ(fs::read_symlink(dir_ / "Saved.txt"), "gone/Saved.txt");
    EXPECT_FALSE(fs::exists(dir_ / "gone"));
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
}  // namespace orvanel::runtime::files_test
