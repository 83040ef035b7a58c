#include "runtime/posix/descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <vector>

namespace orvanel::runtime::posix {

namespace {

// The copies made, closed whichever way the probe ends.
class Copies {
public:
    Copies() = default;
    Copies(const Copies&) = delete;
    Copies& operator=(const Copies&) = delete;
    ~Copies() {
        for (const int fd : fds_) {
            ::close(fd);
        }
    }

    // A copy of fd at the lowest free number; false, with errno set, when none can be had.
    bool Add(int fd) {
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) {
            return false;
        }
        fds_.push_back(copy);
        return true;
    }

private:
    std::vector<int> fds_;
};

}  // namespace

std::optional<int> DescriptorsShort(int count) {
    if (count <= 0) {
        return std::nullopt;
    }
    Copies copies;
    // A copy takes a number as a new file would, and is under the same limit; it opens nothing.
    // The first one comes from any standard stream that is open.
    int source = -1;
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (copies.Add(fd)) {
            source = fd;
            break;
        }
        if (errno != EBADF) {
            return errno;
        }
    }
    if (source < 0) {
        return std::nullopt;  // all three closed, and nothing to copy
    }
    for (int made = 1; made < count; ++made) {
        if (!copies.Add(source)) {
            return errno;
        }
    }
    return std::nullopt;
}

}  // namespace orvanel::runtime::posix
