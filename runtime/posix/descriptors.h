#pragma once

#include <optional>

namespace orvanel::runtime::posix {

// Whether this many more file descriptors can be had now: they are opened and closed again.
// The system's error (errno) when fewer can, as under a low `ulimit -n`; nothing when they can,
// or when there is no descriptor to copy from to find out.
std::optional<int> DescriptorsShort(int count);

}  // namespace orvanel::runtime::posix
