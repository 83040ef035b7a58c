#pragma once

#include "runtime/files.h"

namespace orvanel::runtime {

// Files on a POSIX system. Names without a directory lie in the current working directory.
class PosixFiles final : public Files {
public:
    std::optional<FileError> Append(std::u16string_view name, std::string_view bytes) override;
};

}  // namespace orvanel::runtime
