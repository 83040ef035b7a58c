#include "runtime/text.h"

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

char ToByte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<char>(c);
    }
    const auto* found = std::find(kHighControls.begin(), kHighControls.end(), c);
    if (found != kHighControls.end()) {
        return static_cast<char>(0x80 + (found - kHighControls.begin()));
    }
    return '?';
}

bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

void AppendUtf16(std::u16string& text, char32_t c) {
    if (c < 0x10000) {
        text += static_cast<char16_t>(c);
    } else {
        // The 20 bits left are split in two halves: U+1F600 leaves 0xF600, which gives 0xD83D and
        // 0xDE00.
        c -= 0x10000;
        text += static_cast<char16_t>(0xD800 + (c >> 10));
        text += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

// Each code point of UTF-16 text, a surrogate without its partner as U+FFFD.
template <typename Visit>
void ForEachCodePoint(std::u16string_view text, Visit visit) {
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        visit(c);
    }
}

}  // namespace

std::u16string FromUtf8(std::string_view bytes) {
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};  // by length, no overlongs
    std::u16string text;
    text.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const size_t length = lead < 0x80             ? 1
                              : (lead & 0xE0) == 0xC0 ? 2
                              : (lead & 0xF0) == 0xE0 ? 3
                              : (lead & 0xF8) == 0xF0 ? 4
                                                      : 0;
        // The shift leaves just the lead byte's payload bits: 0xE2 has length 3, mask 0x0F, and
        // starts with 2; 0x82 and 0xAC then bring it to U+20AC.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        // The length must be checked before the loop, which reads ahead without a bounds test of
        // its own.
        bool valid = length > 0 && i + length <= bytes.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        valid = valid && c >= kSmallest[length] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
        AppendUtf16(text, valid ? c : U'\uFFFD');
        // After a bad sequence only its first byte is skipped, so a good character right behind it
        // survives: 0xE2 0x41 gives U+FFFD, then "A".
        i += valid ? length : 1;
    }
    return text;
}

std::string ToUtf8(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    const auto byte = [&bytes](char32_t bits) { bytes += static_cast<char>(bits); };
    ForEachCodePoint(text, [&byte](char32_t c) {
        if (c < 0x80) {
            byte(c);
        } else if (c < 0x800) {
            byte(0xC0 | (c >> 6));
            byte(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            byte(0xE0 | (c >> 12));
            byte(0x80 | ((c >> 6) & 0x3F));
            byte(0x80 | (c & 0x3F));
        } else {
            byte(0xF0 | (c >> 18));
            byte(0x80 | ((c >> 12) & 0x3F));
            byte(0x80 | ((c >> 6) & 0x3F));
            byte(0x80 | (c & 0x3F));
        }
    });
    return bytes;
}

std::wstring ToWide(std::u16string_view text) {
    if constexpr (sizeof(wchar_t) == sizeof(char16_t)) {
        return {text.begin(), text.end()};
    } else {
        std::wstring wide;
        wide.reserve(text.size());
        ForEachCodePoint(text, [&wide](char32_t c) { wide += static_cast<wchar_t>(c); });
        return wide;
    }
}

std::u16string FromWide(std::wstring_view text) {
    if constexpr (sizeof(wchar_t) == sizeof(char16_t)) {
        return {text.begin(), text.end()};
    } else {
        std::u16string narrow;
        narrow.reserve(text.size());
        for (const wchar_t w : text) {
            const auto c = static_cast<char32_t>(w);
            AppendUtf16(narrow, c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF) ? c : U'\uFFFD');
        }
        return narrow;
    }
}

std::string ToWindows1252(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    ForEachCodePoint(text, [&bytes](char32_t c) { bytes += ToByte(c); });
    return bytes;
}

}  // namespace orvanel::runtime
