#pragma once

// Save: the caption on screen appended to the saved-passages file in the working folder.

#include <optional>
#include <string>
#include <string_view>

#include "runtime/files.h"

namespace orvanel {

inline constexpr std::u16string_view kSavedPassagesFile = u"Zaruvurid2.txt";

// Appends an empty line, the caption and another empty line, in Windows-1252 with CR LF. The
// block reaches the file whole or not at all. Nothing on success; on failure, what to tell the
// user: "Cannot write file <path>:" and the reason, kept to lines a message box can show.
std::optional<std::u16string> SavePassage(runtime::Files& files, std::u16string_view caption);

}  // namespace orvanel
