#include "runtime/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace orvanel::runtime {

namespace {

std::u16string FromUtf8(const std::string& text) {
    return std::filesystem::path(text).u16string();
}

FileError ErrorFor(const std::filesystem::path& path, int error) {
    std::error_code ignored;
    const auto full = std::filesystem::absolute(path, ignored);
    return {full.u16string(), FromUtf8(std::strerror(error))};
}

// Writes everything or reports the errno of the first failure.
int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (written == 0) {
            return EIO;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return 0;
}

}  // namespace

std::optional<FileError> PosixFiles::Append(std::u16string_view name, std::string_view bytes) {
    const std::filesystem::path path{std::u16string(name)};

    bool created = false;
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        created = fd >= 0;
    }
    if (fd < 0) {
        return ErrorFor(path, errno);
    }

    struct stat before {};
    if (::fstat(fd, &before) != 0) {
        const int error = errno;
        ::close(fd);
        return ErrorFor(path, error);
    }

    int error = WriteAll(fd, bytes);
    // The data may yet fail to reach the disk (a full disk on NFS, say); a device such as
    // /dev/null cannot be synced at all, which is no failure.
    if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0) {
        return std::nullopt;
    }

    // Take back whatever part of the block got in, so the file is as it was.
    if (created) {
        ::unlink(path.c_str());
    } else if (S_ISREG(before.st_mode)) {
        [[maybe_unused]] const int ignored = ::truncate(path.c_str(), before.st_size);
    }
    return ErrorFor(path, error);
}

}  // namespace orvanel::runtime
