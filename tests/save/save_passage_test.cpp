#include <gtest/gtest.h>

#include <string>

#include "passages/passage_table.h"
#include "tests/fakes/rig.h"

namespace orvanel {
namespace {

using fakes::Rig;

TEST(SaveTest, AppendsTheCaptionOnScreenBetweenEmptyLinesThenBeeps) {
    Rig rig;
    rig.Loaded().form1.mnuPrint_Click();
    rig.form1.mnuPrint_Click();
    const std::string block =
        "\r\nPsalms 119:162 ->  I rejoice at thy word, as one that findeth great spoil.\r\n\r\n";
    EXPECT_EQ(rig.files.written, block + block);
    EXPECT_EQ(rig.files.names, (std::vector<std::u16string>(2, u"Zaruvurid2.txt")));
    EXPECT_EQ(rig.form.calls, (std::vector<std::string>{"Beep", "Beep"}));
}

TEST(SaveTest, WritesTheNoBreakSpaceAsByteA0) {
    Rig rig;
    rig.Loaded().random.ScriptDraw(303.5f / 322);  // entry 304
    rig.form1.DrawPassage();
    rig.form1.mnuPrint_Click();
    ASSERT_TRUE(
        rig.files.written.starts_with("\r\nPsalms\xA0"
                                      "32:2 -> "));
    EXPECT_TRUE(rig.files.written.ends_with(".\r\n\r\n"));
}

TEST(SaveTest, SavesWhatTheLabelShowsAfterPrevious) {
    Rig rig;
    rig.Loaded().random.ScriptDraw(0.0f);
    rig.form1.DrawPassage();
    rig.form1.mnuPrev_Click();  // before the second draw: a blank label
    rig.form1.mnuPrint_Click();
    EXPECT_EQ(rig.files.written, "\r\n\r\n\r\n");
}

TEST(SaveTest, AFailureIsReportedWithoutBeepAndTheWindowStaysAsItWas) {
    Rig rig;
    rig.Loaded().random.ScriptDraw(0.0f);
    rig.form1.DrawPassage();
    const WindowState before = rig.state();
    rig.form.calls.clear();
    rig.files.failure = runtime::FileError{u"/home/me/Zaruvurid2.txt", u"No space left on device"};

    rig.form1.mnuPrint_Click();
    EXPECT_EQ(rig.form.calls, (std::vector<std::string>{
                                  "ShowError=Orvanel|Cannot write file /home/me/Zaruvurid2.txt:\n"
                                  "No space left on device."}));
    EXPECT_FALSE(rig.form.ended);
    EXPECT_EQ(rig.state().CurrentCaption, before.CurrentCaption);
    EXPECT_EQ(rig.form.label.caption, PassageTable(1));
}

}  // namespace
}  // namespace orvanel
