#include "runtime/posix/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/failures.h"
#include "runtime/text.h"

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

int Print(std::string_view text, std::FILE* out, std::FILE* err) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    if (std::fflush(out) == 0 && written) {
        return 0;
    }
    const int error = errno;
    const std::string line =
        ToUtf8(StartFailure(u"cannot write to standard output",
                            error != 0 ? FromUtf8(std::strerror(error)) : std::u16string())) +
        "\n";
    std::fputs(line.c_str(), err);
    return 1;
}

}  // namespace

std::optional<int> AnswerCommandLine(int argc, const char* const* argv) {
    return AnswerCommandLine(argc, argv, stdout, stderr);
}

std::optional<int> AnswerCommandLine(int argc, const char* const* argv, std::FILE* out,
                                     std::FILE* err) {
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") {
            break;  // the end of the options: what follows is operands, ignored like the rest
        }
        if (argument == "--help") {
            return Print(kHelp, out, err);
        }
        if (argument == "--version") {
            return Print(kVersion, out, err);
        }
    }
    return std::nullopt;
}

}  // namespace orvanel::runtime::posix
