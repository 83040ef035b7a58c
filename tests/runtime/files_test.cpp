#include <gtest/gtest.h>

#include "runtime/files.h"
#include "tests/fakes/fake_runtime.h"

namespace orvanel::runtime {
namespace {

TEST(Windows1252Test, KeepsAsciiAndLatin1AndMapsTheRest) {
    EXPECT_EQ(ToWindows1252(u"Psalms 1:1 -> Blessed"), "Psalms 1:1 -> Blessed");
    EXPECT_EQ(ToWindows1252(u"Psalms\u00A0104"),
              "Psalms\xA0"
              "104");
    EXPECT_EQ(ToWindows1252(u"\u20AC\u2020\u2019\u0178"), "\x80\x86\x92\x9F");
    EXPECT_EQ(ToWindows1252(u"\u00E9\u00FF"), "\xE9\xFF");
    // Characters the code page lacks, a pair of surrogates counting as one.
    EXPECT_EQ(ToWindows1252(u"a\u0101b\U0001F600c\u0081"), "a?b?c?");
}

TEST(SequentialFileTest, HandsAllPrintedLinesToTheDiskInOneAppend) {
    fakes::FakeFiles files;
    SequentialFile file(files, u"Saved.txt");
    file.Print(u"");
    file.Print(u"Psalms\u00A032:3");
    file.Print(u"");
    EXPECT_TRUE(files.names.empty());
    EXPECT_EQ(file.Close(), std::nullopt);
    ASSERT_EQ(files.names, std::vector<std::u16string>{u"Saved.txt"});
    EXPECT_EQ(files.written,
              "\r\nPsalms\xA0"
              "32:3\r\n\r\n");
}

}  // namespace
}  // namespace orvanel::runtime
