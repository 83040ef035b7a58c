#pragma once

#include <cstdio>
#include <optional>

namespace orvanel::runtime::posix {

// Answers --help and --version on standard output, before the toolkit starts, so that neither
// needs a display; the first of them counts. "--" ends the options: what follows it, like every
// other argument, is left alone, and the window ignores it.
//
// Returns the exit status when the program is to end here: 0, or 1 when the answer could not be
// written (standard output full, or a pipe nobody reads).
std::optional<int> AnswerCommandLine(int argc, const char* const* argv);

// The same, with the answer written to out and the failure to write it to err.
std::optional<int> AnswerCommandLine(int argc, const char* const* argv, std::FILE* out,
                                     std::FILE* err);

}  // namespace orvanel::runtime::posix
