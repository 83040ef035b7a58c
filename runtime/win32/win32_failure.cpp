#include "runtime/win32/win32_failure.h"

#include "runtime/failures.h"
#include "runtime/text.h"
#include "runtime/win32/win32_handles.h"

namespace orvanel::runtime::win32 {

namespace {

std::wstring SystemMessage(DWORD error, DWORD language) {
    unique_hlocal buffer;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is where the buffer's address goes.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, language, reinterpret_cast<wchar_t*>(buffer.put()), 0, nullptr);
    std::wstring message = length > 0
                               ? std::wstring(static_cast<const wchar_t*>(buffer.get()), length)
                               : std::wstring();
    // The sentence around the reason ends it.
    while (!message.empty() && (message.back() == L'.' || message.back() == L'\r' ||
                                message.back() == L'\n' || message.back() == L' ')) {
        message.pop_back();
    }
    return message;
}

}  // namespace

std::u16string SystemReason(DWORD error) {
    std::wstring message = SystemMessage(error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (message.empty()) {
        message = SystemMessage(error, 0);
    }
    if (message.empty()) {
        message = L"System error " + std::to_wstring(error);
    }
    return FromWide(message);
}

std::u16string StartFailureText(const Win32Failure& failure) {
    const std::u16string what = u"cannot make the window (" + FromUtf8(failure.Call()) + u")";
    return StartFailure(
        what, failure.Error() == ERROR_SUCCESS ? std::u16string() : SystemReason(failure.Error()));
}

}  // namespace orvanel::runtime::win32
