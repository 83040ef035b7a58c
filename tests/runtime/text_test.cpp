#include "runtime/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace orvanel::runtime {
namespace {

TEST(Windows1252Test, KeepsAsciiAndLatin1AndMapsTheRest) {
    EXPECT_EQ(ToWindows1252(u"Psalms 1:1 -> Blessed"), "Psalms 1:1 -> Blessed");
    // The expected text is split because a hex escape takes in every hex digit after it, so the
    // digits 104 would join the escape.
    EXPECT_EQ(ToWindows1252(u"Psalms\u00A0104"),
              "Psalms\xA0"
              "104");
    EXPECT_EQ(ToWindows1252(u"\u20AC\u2020\u2019\u0178"), "\x80\x86\x92\x9F");
    EXPECT_EQ(ToWindows1252(u"\u00E9\u00FF"), "\xE9\xFF");
    // Characters the code page lacks, a pair of surrogates counting as one.
    EXPECT_EQ(ToWindows1252(u"a\u0101b\U0001F600c\u0081"), "a?b?c?");
}

struct Utf8Case {
    // Ends up in the test's name, so it may hold only letters, digits and underscores and must not
    // repeat within a suite.
    const char* name;
    std::string_view bytes;
    std::u16string_view text;
};

class Utf8Test : public testing::TestWithParam<Utf8Case> {};

// Valid text both ways: every length of sequence, one beyond the Basic Multilingual Plane.
TEST_P(Utf8Test, EncodesAndDecodesValidText) {
    EXPECT_EQ(ToUtf8(GetParam().text), GetParam().bytes);
    EXPECT_EQ(FromUtf8(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8Test,
                         testing::Values(Utf8Case{"ascii", "Zaruvurid2.txt", u"Zaruvurid2.txt"},
                                         Utf8Case{"two_bytes", "caf\xC3\xA9", u"caf\u00E9"},
                                         Utf8Case{"three_bytes", "\xE2\x80\xA0", u"\u2020"},
                                         Utf8Case{"four_bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
                                         Utf8Case{"empty", "", u""}),
                         [](const auto& test) { return std::string(test.param.name); });

class BadUtf8Test : public testing::TestWithParam<Utf8Case> {};

// Whatever bytes a path holds make a string: each byte out of place is one U+FFFD.
TEST_P(BadUtf8Test, DecodesEachStrayByteAsOneReplacement) {
    EXPECT_EQ(FromUtf8(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadUtf8Test,
    testing::Values(Utf8Case{"latin1_byte", "caf\xE9!", u"caf\uFFFD!"},
                    Utf8Case{"cut_short", "a\xE2\x80", u"a\uFFFD\uFFFD"},
                    Utf8Case{"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
                    Utf8Case{"surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
                    Utf8Case{"beyond_10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
                    Utf8Case{"lone_continuation", "\x80x", u"\uFFFDx"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Utf8Test, EncodesALoneSurrogateAsAReplacement) {
    const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00};
    EXPECT_EQ(ToUtf8(std::u16string_view(lone, 4)),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
}

// Wide strings are UTF-16 as they are on Windows, or UTF-32 as they are on Linux: one pair of
// surrogates one character, a lone surrogate or a character beyond U+10FFFF a replacement.
TEST(WideTest, CarriesEveryCharacterBothWays) {
    const std::u16string text = u"Quo\u2020e \u00A0\U0001F600";
    EXPECT_EQ(FromWide(ToWide(text)), text);
    EXPECT_EQ(ToWide(text).size(), sizeof(wchar_t) == 2 ? text.size() : text.size() - 1);
    const char16_t lone[] = {u'a', 0xDC00};
    EXPECT_EQ(FromWide(ToWide(std::u16string_view(lone, 2))),
              sizeof(wchar_t) == 2 ? std::u16string(lone, 2) : u"a\uFFFD");
    if constexpr (sizeof(wchar_t) == 4) {
        const wchar_t beyond[] = {L'b', static_cast<wchar_t>(0x110000)};
        EXPECT_EQ(FromWide(std::wstring_view(beyond, 2)), u"b\uFFFD");
    }
}

}  // namespace
}  // namespace orvanel::runtime
