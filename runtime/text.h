#pragma once

// Text as it crosses out of the program's own UTF-16: UTF-8 to and from a POSIX system's file
// names and messages, and Windows-1252, the code page the saved file has always been written
// in. Nothing here knows a toolkit or a system; every backend and the test fakes use it.

#include <string>
#include <string_view>

namespace orvanel::runtime {

// Each byte that does not belong to a valid sequence (an overlong form, a surrogate, a code
// beyond U+10FFFF, a sequence cut short) becomes U+FFFD, so any bytes at all make a string.
std::u16string FromUtf8(std::string_view bytes);

// A surrogate without its partner becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);

// Characters the code page lacks become "?", a pair of surrogates counting as one.
std::string ToWindows1252(std::u16string_view text);

}  // namespace orvanel::runtime
