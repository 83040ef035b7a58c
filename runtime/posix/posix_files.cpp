#include "runtime/posix/posix_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include "runtime/text.h"

namespace orvanel::runtime {

namespace {

using namespace std::chrono_literals;

// How long a save waits for another one's lock: long enough for any save of this program,
// short enough that a lock another program keeps cannot freeze the window.
constexpr auto kLockWait = 300ms;
constexpr auto kLockPoll = 10ms;
// How often a save opens the file again when it was removed or replaced under it.
constexpr int kOpenAttempts = 3;

// The system's words for an error, in English like the sentence they stand in, whatever the
// user's locale: the program speaks no other language, and a translation may come in a code
// page that is not UTF-8.
std::u16string ReasonFor(int error) {
    static const locale_t english = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    if (english == locale_t{}) {
        return FromUtf8("Error " + std::to_string(error));
    }
    return FromUtf8(::strerror_l(error, english));
}

std::u16string NotARegularFile(mode_t mode) {
    const std::u16string what = S_ISFIFO(mode)   ? u"a named pipe (FIFO)"
                                : S_ISSOCK(mode) ? u"a socket"
                                : S_ISBLK(mode)  ? u"a block device"
                                : S_ISCHR(mode)  ? u"a device"
                                                 : u"not a plain file";
    return u"It is " + what + u", not a regular file";
}

// --- Places ----------------------------------------------------------------------------------

// The working directory, or the errno of why there is none (ENOENT: it has been removed).
std::optional<std::string> WorkingFolder(int& error) {
    std::string folder(256, '\0');
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE || folder.size() > (1u << 20)) {
            error = errno;
            return std::nullopt;
        }
        folder.resize(folder.size() * 2);
    }
    folder.resize(::strlen(folder.c_str()));
    return folder;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Why an open failed, in words about what is in the file's place where the system's own would
// mislead: a pipe without a reader says "No such device or address", a link to nowhere "File
// exists".
std::u16string OpenFailure(const std::string& path, int error) {
    struct stat there {};
    if (::lstat(path.c_str(), &there) == 0) {
        if (S_ISFIFO(there.st_mode) || S_ISSOCK(there.st_mode)) {
            return NotARegularFile(there.st_mode);
        }
        struct stat target {};
        if (S_ISLNK(there.st_mode) && ::stat(path.c_str(), &target) != 0 && errno == ENOENT) {
            std::string link(4096, '\0');
            const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
            link.resize(length > 0 ? static_cast<size_t>(length) : 0);
            return u"It is a link to " + FromUtf8(link) + u", which does not exist";
        }
        if (S_ISLNK(there.st_mode) && ::stat(path.c_str(), &target) == 0 &&
            (S_ISFIFO(target.st_mode) || S_ISSOCK(target.st_mode))) {
            return NotARegularFile(target.st_mode);
        }
    }
    return ReasonFor(error);
}

// --- Writing ---------------------------------------------------------------------------------

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    // A close that fails after a successful fsync loses nothing: the bytes are on the disk.
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Keeps SIGPIPE and SIGXFSZ from this thread while it writes: a pipe whose reader went away or
// a file-size limit then fails the write with EPIPE or EFBIG instead of ending the program. The
// kernel sends both to the writing thread; one raised meanwhile is taken off before they are let
// through again. Only this thread's mask changes for a moment, and the program's dispositions
// stay as they are.
class SignalsHeld {
public:
    SignalsHeld() {
        ::sigemptyset(&held_);
        ::sigaddset(&held_, SIGPIPE);
        ::sigaddset(&held_, SIGXFSZ);
        ::pthread_sigmask(SIG_BLOCK, &held_, &before_);
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    ~SignalsHeld() {
        const int error = errno;
        sigset_t pending;
        ::sigpending(&pending);
        for (const int signal : {SIGPIPE, SIGXFSZ}) {
            if (::sigismember(&pending, signal) == 1 && ::sigismember(&before_, signal) == 0) {
                sigset_t one;
                ::sigemptyset(&one);
                ::sigaddset(&one, signal);
                const timespec now{};
                while (::sigtimedwait(&one, nullptr, &now) < 0 && errno == EINTR) {
                }
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
        errno = error;
    }

private:
    sigset_t held_;
    sigset_t before_;
};

// Writes everything, or gives the errno of the first failure; counts what got in either way.
int WriteAll(const FileSystemCalls& calls, int fd, std::string_view bytes, size_t& written) {
    SignalsHeld held;
    written = 0;
    while (written < bytes.size()) {
        const ssize_t count = calls.write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return count < 0 ? errno : EIO;
        }
        written += static_cast<size_t>(count);
    }
    return 0;
}

// Waits for another save's lock, a moment at most. Where the file system keeps no locks the
// save goes on without one.
bool Lock(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kLockPoll);
    }
    return true;
}

// Takes this save's bytes back out, through the file it wrote them with, and only if nothing
// came after them: a block that another program appended meanwhile must stay. Removes the file
// again if this save made it. False if part of the block stays in the file.
bool TakeBack(int fd, const std::string& path, off_t start, size_t written, bool created) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) {
        return written == 0;
    }
    if (written > 0) {
        if (now.st_size != start + static_cast<off_t>(written)) {
            return false;
        }
        while (::ftruncate(fd, start) != 0) {
            if (errno != EINTR) {
                return false;
            }
        }
        now.st_size = start;
    }
    struct stat there {};
    if (created && now.st_size == 0 && ::stat(path.c_str(), &there) == 0 && SameFile(there, now)) {
        ::unlink(path.c_str());
    }
    return true;
}

struct Opened {
    int fd = -1;
    bool created = false;
    int error = 0;
};

// Opens the file for appending without waiting on whatever is there (a pipe without a reader
// fails at once), and tells whether this save made it.
Opened OpenForAppend(const std::string& path) {
    constexpr int kFlags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        int fd = ::open(path.c_str(), kFlags);
        if (fd >= 0 || errno != ENOENT) {
            return {fd, false, fd >= 0 ? 0 : errno};
        }
        // O_EXCL does not follow a link, so a link to nowhere is not given a file behind it.
        fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return {fd, fd >= 0, fd >= 0 ? 0 : errno};
        }
        // Another program made the file between the two opens, or the name is a link to nowhere.
    }
    return {-1, false, EEXIST};
}

// A device that takes the bytes at once gets them; there is nothing to take back.
std::optional<std::u16string> AppendToDevice(const FileSystemCalls& calls, int fd,
                                             std::string_view bytes) {
    size_t written = 0;
    const int error = WriteAll(calls, fd, bytes, written);
    if (error == EAGAIN || error == EWOULDBLOCK) {
        return u"It is a device that does not take the bytes at once";
    }
    if (error != 0) {
        return ReasonFor(error);
    }
    return std::nullopt;
}

std::optional<std::u16string> AppendTo(const FileSystemCalls& calls, const std::string& path,
                                       std::string_view bytes) {
    for (int attempt = 0;; ++attempt) {
        const Opened opened = OpenForAppend(path);
        if (opened.fd < 0) {
            return OpenFailure(path, opened.error);
        }
        const Descriptor file(opened.fd);

        struct stat status {};
        if (::fstat(file.get(), &status) != 0) {
            return ReasonFor(errno);
        }
        if (S_ISCHR(status.st_mode)) {
            return AppendToDevice(calls, file.get(), bytes);
        }
        if (!S_ISREG(status.st_mode)) {
            return NotARegularFile(status.st_mode);
        }

        if (!Lock(file.get())) {
            // Nothing written; a file this save made stays, empty, as it cannot be removed
            // safely without the lock.
            return u"It is locked by another program";
        }
        // The lock is held from here until the file is closed. A save that failed meanwhile may
        // have removed the file this one opened, or another program replaced it: open again.
        struct stat there {};
        if (::fstat(file.get(), &status) != 0) {
            return ReasonFor(errno);
        }
        if (::stat(path.c_str(), &there) != 0 || !SameFile(status, there)) {
            if (attempt + 1 < kOpenAttempts) {
                continue;
            }
            return u"It was removed or replaced while being saved to";
        }

        const off_t start = status.st_size;
        size_t written = 0;
        int error = WriteAll(calls, file.get(), bytes, written);
        if (error == 0 && calls.fsync(file.get()) != 0) {
            error = errno;
        }
        if (error == 0) {
            return std::nullopt;
        }
        std::u16string reason = ReasonFor(error);
        if (!TakeBack(file.get(), path, start, written, opened.created)) {
            reason += u" (part of the block stays in the file: another program wrote to it)";
        }
        return reason;
    }
}

}  // namespace

FileSystemCalls FileSystemCalls::Real() {
    return {.write = ::write, .fsync = ::fsync};
}

PosixFiles::PosixFiles(FileSystemCalls calls) : calls_(std::move(calls)) {
    int ignored = 0;
    startFolder_ = WorkingFolder(ignored).value_or("");
}

std::optional<FileError> PosixFiles::Append(std::u16string_view name, std::string_view bytes) {
    const std::string path = ToUtf8(name);
    auto reason = AppendTo(calls_, path, bytes);
    if (!reason) {
        return std::nullopt;
    }
    if (path.starts_with('/')) {
        return FileError{FromUtf8(path), std::move(*reason)};
    }
    // The program never changes its working directory, so the one it started in is where the
    // file was to go, should that have been removed since.
    int error = 0;
    std::string folder = WorkingFolder(error).value_or(startFolder_);
    if (error == ENOENT) {
        *reason += u" (the folder has been removed)";
    }
    if (!folder.empty() && !folder.ends_with('/')) {
        folder += '/';
    }
    return FileError{FromUtf8(folder + path), std::move(*reason)};
}

}  // namespace orvanel::runtime
