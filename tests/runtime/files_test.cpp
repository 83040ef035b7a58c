/*
 * Print only gathers lines, ending each with CR LF, and Close hands them over in one append as
 * Windows-1252, where U+00A0 is the single byte A0; until then no file is named.
 */
#include <gtest/gtest.h>

#include "runtime/files.h"
#include "tests/fakes/fake_runtime.h"

namespace orvanel::runtime {
namespace {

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
