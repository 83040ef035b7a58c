#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

#include "runtime/files.h"

namespace orvanel::runtime {

// The system calls through which PosixFiles puts bytes into a file and onto the disk. The real
// ones unless a test hands in others, to make a save fail at a chosen byte.
struct FileSystemCalls {
    std::function<ssize_t(int fd, const void* data, size_t size)> write;
    std::function<int(int fd)> fsync;

    static FileSystemCalls Real();
};

// Files on a POSIX system. Names without a directory lie in the current working directory.
//
// Only a regular file gets the whole contract; a character device (/dev/null, /dev/full) gets
// the write if it takes it at once, and a pipe, socket or anything else is refused. A save
// holds an advisory lock (flock) on the file while it appends, waiting a moment at most for
// another writer's, and keeps SIGPIPE and SIGXFSZ blocked in its own thread meanwhile, so that
// the program's signal dispositions stay as they are.
class PosixFiles final : public Files {
public:
    // Remembers the working directory, to name it should it be removed later.
    PosixFiles() : PosixFiles(FileSystemCalls::Real()) {}
    explicit PosixFiles(FileSystemCalls calls);

    std::optional<FileError> Append(std::u16string_view name, std::string_view bytes) override;

private:
    FileSystemCalls calls_;
    std::string startFolder_;
};

}  // namespace orvanel::runtime
