#pragma once

// What the program says when something fails, in the same words on every platform. A failure
// always names what failed and the system's reason.

#include <string>
#include <string_view>

namespace orvanel::runtime {

// The reasons a save gives beside the system's own.
inline constexpr std::u16string_view kLockedByAnother = u"It is locked by another program";
inline constexpr std::u16string_view kAnotherWroteAfter =
    u" (part of the block stays in the file: another program wrote to it)";

// A start that cannot go on, as the one line a terminal shows or the text of the message box
// that stands in for one: "orvanel: <what failed>: <the system's reason>", the reason left out
// where there is none.
inline std::u16string StartFailure(std::u16string_view what, std::u16string_view reason = {}) {
    std::u16string line = u"orvanel: ";
    line += what;
    if (!reason.empty()) {
        line += u": ";
        line += reason;
    }
    return line;
}

}  // namespace orvanel::runtime
