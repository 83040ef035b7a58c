// The real file layer, in a scratch working directory, against what a user may leave in the
// file's place by accident: a directory, a full disk, a pipe, a link to nowhere, a size limit,
// odd bytes in the folder's name, another program writing the same file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>

#include "runtime/posix/posix_files.h"

namespace orvanel::runtime {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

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

TEST_F(PosixFilesTest, CreatesTheFileThenAppendsToIt) {
    EXPECT_EQ(files_.Append(u"Saved.txt", "one\r\n"), std::nullopt);
    EXPECT_EQ(files_.Append(u"Saved.txt", "two\r\n"), std::nullopt);
    EXPECT_EQ(Read(dir_ / "Saved.txt"), "one\r\ntwo\r\n");
}

TEST_F(PosixFilesTest, AppendsThroughALinkToAFile) {
    Write(dir_ / "target.txt", "earlier\r\n");
    fs::create_symlink("target.txt", dir_ / "Saved.txt");
    EXPECT_EQ(files_.Append(u"Saved.txt", "x\r\n"), std::nullopt);
    EXPECT_EQ(Read(dir_ / "target.txt"), "earlier\r\nx\r\n");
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

TEST_F(PosixFilesTest, ADeviceThatTakesTheBytesAtOnceGetsThem) {
    fs::create_symlink("/dev/null", dir_ / "Saved.txt");
    EXPECT_EQ(files_.Append(u"Saved.txt", "block\r\n"), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(dir_ / "Saved.txt"));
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

TEST_F(PosixFilesTest, AWorkingFolderRemovedSinceTheStartIsStillNamed) {
    fs::create_directory(dir_ / "gone");
    fs::current_path(dir_ / "gone");
    PosixFiles files;  // made at the start, in that folder
    fs::remove(dir_ / "gone");
    const auto failure = files.Append(u"Saved.txt", kBlock);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->path, (dir_ / "gone" / "Saved.txt").u16string());
    EXPECT_EQ(failure->reason, u"No such file or directory (the folder has been removed)");
}

// Bytes in the folder's name that are not UTF-8 show as U+FFFD, and do not stop the message.
TEST_F(PosixFilesTest, AFolderNameThatIsNotUtf8IsShownWithReplacementCharacters) {
    ASSERT_EQ(::mkdir("caf\xE9", 0777), 0);
    ASSERT_EQ(::chdir("caf\xE9"), 0);
    ASSERT_EQ(::mkdir("Saved.txt", 0777), 0);
    const auto failure = files_.Append(u"Saved.txt", kBlock);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->path, dir_.u16string() + u"/caf\uFFFD/Saved.txt");
    EXPECT_EQ(failure->reason, u"Is a directory");
}

// In a locale whose messages come in Latin-1, the reason stays English, like the sentence it
// stands in, and the message is built all the same.
TEST_F(PosixFilesTest, TheReasonIsEnglishWhateverTheLocale) {
    const std::string command = "localedef -i de_DE -f ISO-8859-1 " +
                                (dir_ / "de_DE.ISO-8859-1").string() + " >/dev/null 2>&1";
    const auto inGerman = [&] {
        ::setenv("LOCPATH", dir_.c_str(), 1);
        return std::setlocale(LC_ALL, "de_DE.ISO-8859-1") != nullptr &&
               !std::string_view(std::strerror(ENOSPC)).starts_with("No space");
    };
    if (std::system(command.c_str()) != 0 || InChild(inGerman) != 0) {
        GTEST_SKIP() << "no German system messages in Latin-1 (packages locales, libc-l10n)";
    }
    fs::create_symlink("/dev/full", dir_ / "Saved.txt");
    const int status = InChild([&] {
        const auto failure = inGerman() ? files_.Append(u"Saved.txt", kBlock) : std::nullopt;
        return failure && failure->reason == u"No space left on device";
    });
    EXPECT_EQ(status, 0);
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
