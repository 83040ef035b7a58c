#include "runtime/win32/win32_failure.h"

#include "runtime/failures.h"
#include "runtime/text.h"
#include "runtime/win32/win32_handles.h"

#include <cxxabi.h>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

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
        // std::to_string, as std::to_wstring would bring the whole wide printf into the .exe.
        return FromUtf8("System error " + std::to_string(error));
    }
    return FromWide(message);
}

std::u16string StartFailureText(const Win32Failure& failure) {
    const std::u16string what = u"cannot make the window (" + FromUtf8(failure.Call()) + u")";
    return StartFailure(
        what, failure.Error() == ERROR_SUCCESS ? std::u16string() : SystemReason(failure.Error()));
}

}  // namespace orvanel::runtime::win32

// What std::terminate calls, in place of libstdc++'s handler of this name: that one spells the
// exception's type out through the C++ demangler, which is a tenth of the .exe. This one says the
// same with the type's mangled name (c++filt -t reads it) and ends the program as that one does.
// It must sit in an object the link takes anyway, ahead of libstdc++, or libstdc++'s own is used.
namespace __gnu_cxx {

void __verbose_terminate_handler() {
    static bool terminating = false;
    if (terminating) {
        std::fputs("terminate called recursively\n", stderr);
        std::abort();
    }
    terminating = true;
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) {
        std::fputs("terminate called without an active exception\n", stderr);
        std::abort();
    }
    // fputs, as MinGW's printf family is its own and large.
    std::fputs("terminate called after throwing an instance of '", stderr);
    std::fputs(type->name(), stderr);
    std::fputs("'\n", stderr);
    try {
        throw;
    } catch (const std::exception& exception) {
        std::fputs("  what():  ", stderr);
        std::fputs(exception.what(), stderr);
        std::fputs("\n", stderr);
    } catch (...) {
    }
    std::abort();
}

}  // namespace __gnu_cxx
