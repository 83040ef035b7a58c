/*
 * Gathers printed lines in memory and appends them in one call on Close.
 */
#include "runtime/files.h"

namespace orvanel::runtime {

void SequentialFile::Print(std::u16string_view line) {
    pending_ += ToWindows1252(line);
    pending_ += "\r\n";
}

std::optional<FileError> SequentialFile::Close() {
    auto failure = files_.Append(name_, pending_);
    // Cleared after a failure too, so a second Close does not repeat them.
    pending_.clear();
    return failure;
}

}  // namespace orvanel::runtime
