#pragma once

// A system call that failed while the window was being made, and the system's words for why.
// The call throws where it fails (WIL's THROW_LAST_ERROR_IF_NULL); CreateHost says it. Nothing
// throws once the window is up: a failure inside a window procedure would have to cross the
// system's own frames.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <stdexcept>
#include <string>

namespace orvanel::runtime::win32 {

class Win32Failure : public std::runtime_error {
public:
    // call: the function's name as the documentation spells it; error: GetLastError's.
    Win32Failure(const char* call, DWORD error) : std::runtime_error(call), error_(error) {}

    const char* Call() const { return what(); }
    DWORD Error() const { return error_; }

private:
    DWORD error_;
};

// The value, or a Win32Failure naming the call when it is null (or zero, for an ATOM or a
// BOOL, or empty, for an owner of a handle).
template <typename Value>
Value ThrowLastErrorIfNull(Value value, const char* call) {
    if (!value) {
        throw Win32Failure(call, ::GetLastError());
    }
    return value;
}

// The system's message for an error, without the full stop and line end that end it: in
// English like the sentence around it, in the user's language where Windows has no English
// messages installed, and as "System error N" where it has none at all.
std::u16string SystemReason(DWORD error);

// What the user reads when the window cannot be made: the call that failed and the system's
// reason, in the words a start failure has on every platform. A call that failed without
// setting an error has no reason to give.
std::u16string StartFailureText(const Win32Failure& failure);

}  // namespace orvanel::runtime::win32
