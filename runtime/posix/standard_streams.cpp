#include "runtime/posix/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace orvanel::runtime::posix {

void SettleStandardStreams() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        // The lowest free number: this one, as those below it are open by now. Without a
        // /dev/null the descriptor stays closed; there is nothing better to put there.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
    // The file layer holds SIGPIPE back while it writes, and nothing else in the program wants
    // the signal: its writes all look at the error they get.
    ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace orvanel::runtime::posix
