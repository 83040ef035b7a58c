#include "runtime/files.h"

#include <algorithm>
#include <array>

namespace orvanel::runtime {

namespace {

// Where Windows-1252 departs from Latin-1: the characters of bytes 0x80 to 0x9F. Zero marks the
// five bytes it leaves undefined.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char ToByte(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<char>(c);
    }
    const auto* found = std::find(kHighControls.begin(), kHighControls.end(), c);
    if (c != 0 && found != kHighControls.end()) {
        return static_cast<char>(0x80 + (found - kHighControls.begin()));
    }
    return '?';
}

bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

std::string ToWindows1252(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            ++i;  // one character beyond the BMP, one "?"
        }
        bytes += ToByte(c);
    }
    return bytes;
}

void SequentialFile::Print(std::u16string_view line) {
    pending_ += ToWindows1252(line);
    pending_ += "\r\n";
}

std::optional<FileError> SequentialFile::Close() {
    auto failure = files_.Append(name_, pending_);
    pending_.clear();
    return failure;
}

}  // namespace orvanel::runtime
