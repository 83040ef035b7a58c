/*
 * Answers the first --help or --version found and turns the outcome of the write into an exit
 * status.
 */
#include "runtime/posix/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

// ORVANEL_VERSION and ORVANEL_DESCRIPTION come from the project's CMake.

namespace orvanel::runtime::posix {

namespace {

constexpr std::string_view kHelp =
    "Usage: orvanel [--help | --version]\n" ORVANEL_DESCRIPTION
    ", in one window.\n"
    "Every other argument is ignored. The keys and the menu are in orvanel(1).\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n";

constexpr std::string_view kVersion = "orvanel " ORVANEL_VERSION "\n";

int Print(std::string_view text) {
    // Cleared so that an error left from earlier is not reported as the reason.
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // fwrite may only fill the buffer, so flushing here lets a full disk show while the status can
    // still tell of it.
    if (std::fflush(stdout) == 0 && written) {
        return 0;
    }
    // Saved before the string work and fputs, which may change errno.
    const int error = errno;
    const std::string line = std::string("orvanel: cannot write to standard output") +
                             (error != 0 ? std::string(": ") + std::strerror(error) : "") + "\n";
    std::fputs(line.c_str(), stderr);
    return 1;
}

}  // namespace

std::optional<int> AnswerCommandLine(int argc, const char* const* argv) {
    // Starts after the program's name; a null entry ends the scan even if argc is larger.
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help") {
            return Print(kHelp);
        }
        if (argument == "--version") {
            return Print(kVersion);
        }
    }
    return std::nullopt;
}

}  // namespace orvanel::runtime::posix
