/*
 * Drives the print menu handler through a fake rig and checks the exact bytes written, the file
 * name used and the calls made on the form. Each test builds its own rig and calls Loaded() on it
 * before the first click, so neither files nor scripted draws carry over. Successful saves are
 * compared with the caption wrapped in CRLF line ends; failed ones are provoked by setting a file
 * error before the click. For long paths, MessageLines turns such a failure into lines of text,
 * which the last test measures and joins again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "passages/passage_table.h"
#include "runtime/text.h"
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
    // Two clicks must give two full blocks back to back: the second save adds to the first rather
    // than replacing it.
    EXPECT_EQ(rig.files.written, block + block);
    EXPECT_EQ(rig.files.names, (std::vector<std::u16string>(2, u"Zaruvurid2.txt")));
    EXPECT_EQ(rig.form.calls,
              (std::vector<std::string>{"Beep", "Announce=Saved.", "Beep", "Announce=Saved."}));
}

TEST(SaveTest, WritesTheNoBreakSpaceAsByteA0) {
    Rig rig;
    // A draw of 303.5 / 322 scales to 303.5, which truncates to 303 and counts from one as entry
    // 304. The half keeps float rounding away from a neighbouring entry.
    rig.Loaded().random.ScriptDraw(303.5f / 322);  // entry 304
    rig.form1.DrawPassage();
    rig.form1.mnuPrint_Click();
    // The literal is split after \xA0 because a hex escape takes every hex digit that follows, so
    // "32" would become part of it.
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
    // With an empty caption only the frame remains: one CRLF before it and two after.
    EXPECT_EQ(rig.files.written, "\r\n\r\n\r\n");
}

TEST(SaveTest, AFailureIsReportedWithoutBeepAndTheWindowStaysAsItWas) {
    Rig rig;
    rig.Loaded().random.ScriptDraw(0.0f);
    rig.form1.DrawPassage();
    const WindowState before = rig.state();
    // Drops what loading and drawing recorded, so the comparison below sees the failed save alone
    // and a stray Beep would show.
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

// The message of a save that failed on this path, as its lines.
std::vector<std::string> MessageLines(const std::u16string& path) {
    Rig rig;
    rig.Loaded().files.failure = runtime::FileError{path, u"No space left on device"};
    rig.form.calls.clear();
    rig.form1.mnuPrint_Click();
    // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns
    // a value. The code below must therefore cope with an empty call list.
    EXPECT_EQ(rig.form.calls.size(), 1u);
    const std::string prefix = "ShowError=Orvanel|";
    std::string message = rig.form.calls.empty() ? "" : rig.form.calls.front();
    EXPECT_TRUE(message.starts_with(prefix));
    message.erase(0, prefix.size());
    std::vector<std::string> lines;
    for (size_t start = 0;;) {
        const size_t end = message.find('\n', start);
        // On the last line end is npos, and the huge count is cut by substr to what is left. An
        // empty message still yields one empty line.
        lines.push_back(message.substr(start, end - start));
        if (end == std::string::npos) {
            return lines;
        }
        start = end + 1;
    }
}

std::u16string Repeated(std::u16string_view piece, size_t times) {
    std::u16string text;
    for (size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// A long path would run off the box: it is broken after folder separators, a name longer than a
// line wherever it must be, and a path too long for any screen loses its middle.
TEST(SaveTest, ALongPathIsShownInLinesThatFitTheBox) {
    // The longest path has 8 + 100 * 39 + 15 = 3923 characters, far above the 8 * 72 = 576 that
    // the limits below allow; the other two, of 164 and 320, fit whole.
    struct Case {
        const char* what;
        std::u16string path;
        bool shortened;
    };
    const Case cases[] = {
        {"a few folders", u"/home" + Repeated(u"/Some folder", 12) + u"/Zaruvurid2.txt", false},
        {"a name longer than a line", u"/tmp/" + Repeated(u"n", 300) + u"/Zaruvurid2.txt", false},
        {"4000 characters",
         u"/home/me" + Repeated(u"/folder-of-forty-characters-in-its-name", 100) +
             u"/Zaruvurid2.txt",
         true},
    };
    for (const auto& [what, path, shortened] : cases) {
        SCOPED_TRACE(what);
        const auto lines = MessageLines(path);
        ASSERT_GE(lines.size(), 3u);
        // Up to eight lines for the heading with the path, plus one for the reason.
        EXPECT_LE(lines.size(), 8u + 1u);
        for (const auto& line : lines) {
            // size() counts UTF-8 bytes, so the ellipsis uses three of the 72.
            EXPECT_LE(line.size(), 72u) << line;
        }
        EXPECT_TRUE(lines.front().starts_with("Cannot write file /"));
        EXPECT_EQ(lines.back(), "No space left on device.");
        std::string shown;
        // Joins all but the last line, the reason, without separators, so a break that dropped or
        // added a character shows up in the comparison.
        for (size_t i = 0; i + 1 < lines.size(); ++i) {
            shown += lines[i];
        }
        const std::string whole = "Cannot write file " + runtime::ToUtf8(path) + ":";
        if (shortened) {
            const size_t gap = shown.find("\u2026");
            // Must stop here if there is no ellipsis, as gap + 3 would wrap round from npos.
            ASSERT_NE(gap, std::string::npos);
            EXPECT_TRUE(whole.starts_with(shown.substr(0, gap)));
            // Skips the three bytes of the ellipsis in UTF-8; the text on either side must be an
            // untouched start and end of the full message.
            EXPECT_TRUE(whole.ends_with(shown.substr(gap + 3)));
            EXPECT_TRUE(shown.ends_with("/Zaruvurid2.txt:"));
        } else {
            EXPECT_EQ(shown, whole);  // nothing left out, nothing added but the line breaks
        }
    }
}

}  // namespace
}  // namespace orvanel
