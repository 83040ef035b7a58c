#pragma once

// Text as it crosses out of the program's own UTF-16: UTF-8 to and from a POSIX system's file
// names and messages, wide strings to and from the Windows W functions, and Windows-1252, the
// code page the saved file has always been written in. Nothing here knows a toolkit or a
// system; every backend and the tests use it, and nothing else converts.

#include <string>
#include <string_view>

namespace orvanel::runtime {

// Each byte that does not belong to a valid sequence (an overlong form, a surrogate, a code
// beyond U+10FFFF, a sequence cut short) becomes U+FFFD, so any bytes at all make a string.
std::u16string FromUtf8(std::string_view bytes);

// A surrogate without its partner becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);

// Wide strings are UTF-16 where wchar_t has 16 bits, as on Windows, and UTF-32 elsewhere; a
// surrogate without its partner becomes U+FFFD on the way to UTF-32, and a wide character beyond
// U+10FFFF becomes U+FFFD on the way back.
std::wstring ToWide(std::u16string_view text);
std::u16string FromWide(std::wstring_view text);

// Characters the code page lacks become "?", a pair of surrogates counting as one.
std::string ToWindows1252(std::u16string_view text);

}  // namespace orvanel::runtime
