// Keys reach the window's handler with their virtual-key codes and shift states as Windows
// gives them; Alt with a menu bar access letter goes to the menu alone.

#include <fstream>
#include <iterator>
#include <memory>

#include "runtime/files.h"
#include "tests/runtime/win32/program.h"
#include "tests/runtime/win32/scratch_folder.h"

namespace orvanel::win32_tests {
namespace {

// A working folder of the test's own, where Save's file lands.
class KeyboardTest : public ScratchFolderTest {
protected:
    KeyboardTest() : ScratchFolderTest("orvanel-keys") {}

    void SetUp() override {
        ScratchFolderTest::SetUp();
        program_ = std::make_unique<Program>();
    }
    void TearDown() override {
        program_.reset();
        ScratchFolderTest::TearDown();
    }

    std::string saved() {
        std::ifstream file(folder_ / "Zaruvurid2.txt", std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }

    std::unique_ptr<Program> program_;
};

std::string Block(std::u16string_view caption) {
    return "\r\n" + runtime::ToWindows1252(caption) + "\r\n\r\n";
}

struct KeyCase {
    const char* name;
    WPARAM key;
    std::vector<int> held;
    int16_t shift;
    bool draws;
};

const KeyCase kKeyCases[] = {
    {"Tab", VK_TAB, {}, 0, true},
    {"Shift+Tab", VK_TAB, {VK_SHIFT}, 1, true},
    {"Ctrl+Tab", VK_TAB, {VK_CONTROL}, 2, true},
    {"Enter", VK_RETURN, {}, 0, true},
    {"Ctrl+Enter", VK_RETURN, {VK_CONTROL}, 2, true},
    {"Space", VK_SPACE, {}, 0, true},
    {"Shift+Space", VK_SPACE, {VK_SHIFT}, 1, true},
    {"B", 'B', {}, 0, true},
    {"Shift+B", 'B', {VK_SHIFT}, 1, true},
    {"Ctrl+N", 'N', {VK_CONTROL}, 2, true},
    {"Ctrl+Shift+V", 'V', {VK_CONTROL, VK_SHIFT}, 3, true},
    {"AltGr+B", 'B', {VK_CONTROL, VK_MENU}, 6, true},  // Ctrl and Alt: a plain key-down
    {"Left", VK_LEFT, {}, 0, false},
    {"Up", VK_UP, {}, 0, false},
    {"F1", VK_F1, {}, 0, false},
    {"digit 2", '2', {}, 0, false},
    {"keypad 0", VK_NUMPAD0, {}, 0, false},
    {"keypad 5", VK_NUMPAD5, {}, 0, false},
    {"X", 'X', {}, 0, false},
    {"Shift+X", 'X', {VK_SHIFT}, 1, false},
    {"C outside the colour scheme", 'C', {}, 0, false},
};

TEST_F(KeyboardTest, KeysReachTheHandlerAsTheyAre) {
    for (const KeyCase& key : kKeyCases) {
        SCOPED_TRACE(key.name);
        program_ = std::make_unique<Program>();
        program_->Key(key.key, key.held);

        ASSERT_EQ(program_->events.keys.size(), 1u);
        EXPECT_EQ(program_->events.keys[0], (KeyDown{static_cast<int16_t>(key.key), key.shift}));
        EXPECT_FALSE(program_->window().HasEnded());
        if (key.draws) {
            const int number = DrawnNumber(program_->title());
            EXPECT_TRUE(number >= 1 && number <= 322);
            EXPECT_EQ(program_->caption(), CaptionOf(number));
        } else {
            EXPECT_EQ(program_->title(), kOpeningTitle);
            EXPECT_EQ(program_->caption(), OpeningCaption);
            EXPECT_EQ(program_->window().Label1().BackColor(), RGB(0, 0, 0));
        }
    }
}

TEST_F(KeyboardTest, SSavesTheShownCaption) {
    program_->Key('S');
    EXPECT_EQ(saved(), Block(OpeningCaption));
    program_->Command(Form1::mnuPrint);
    EXPECT_EQ(saved(), Block(OpeningCaption) + Block(OpeningCaption));
}

// The caption on screen as one byte a character, a no-break space as 0xA0, and CR LF.
TEST_F(KeyboardTest, SavesTheDrawnCaptionByteForByte) {
    for (int click = 0; program_->caption().find(u'\u00A0') == std::u16string::npos; ++click) {
        ASSERT_LT(click, 20000) << "no caption with a no-break space came";
        program_->Click();
    }
    std::string expected = "\r\n";
    for (char16_t character : program_->caption()) {
        ASSERT_TRUE(character < 0x80 || character == 0xA0);
        expected += static_cast<char>(character);
    }
    expected += "\r\n\r\n";
    program_->Key('S');
    EXPECT_EQ(saved(), expected);
    EXPECT_NE(saved().find('\xA0'), std::string::npos);
}

TEST_F(KeyboardTest, AltSSavesOnceThroughTheMenu) {
    program_->AltKey('S');
    EXPECT_EQ(saved(), Block(OpeningCaption));
    EXPECT_EQ(program_->events.menuClicks, std::vector<int>{Form1::mnuPrint});
    EXPECT_EQ(program_->events.keys, (std::vector<KeyDown>{{VK_MENU, 4}}));  // Alt alone

    // A command chosen from the menu by keyboard leaves Esc to the window, which ends.
    program_->Key(VK_ESCAPE);
    EXPECT_TRUE(program_->window().HasEnded());
}

TEST_F(KeyboardTest, AltVIsPreviousAndAltXIsExitThroughTheMenu) {
    program_->Click();
    program_->AltKey('V');
    EXPECT_EQ(program_->events.menuClicks, std::vector<int>{Form1::mnuPrev});
    EXPECT_EQ(program_->caption(), u"");  // nothing was shown before the first draw
    EXPECT_NE(DrawnNumber(program_->title()), 0);

    program_->AltKey('X');
    EXPECT_EQ(program_->events.menuClicks, (std::vector<int>{Form1::mnuPrev, Form1::mnuExit}));
    EXPECT_TRUE(program_->window().HasEnded());
    for (const KeyDown& key : program_->events.keys) {
        EXPECT_EQ(key.keyCode, VK_MENU);
    }
}

TEST_F(KeyboardTest, AltWithAnotherLetterReachesTheHandler) {
    program_->AltKey('B');
    EXPECT_EQ(program_->events.keys, (std::vector<KeyDown>{{VK_MENU, 4}, {'B', 4}}));
    EXPECT_TRUE(program_->events.menuClicks.empty());
    EXPECT_NE(DrawnNumber(program_->title()), 0);

    // F7's code is the one of a small v: it is no access key.
    program_->AltKey(VK_F7);
    EXPECT_EQ(program_->events.keys.back(), (KeyDown{VK_F7, 4}));
    EXPECT_TRUE(program_->events.menuClicks.empty());

    // Alt was not tapped alone, so the menu bar did not take the keyboard: Esc still ends.
    program_->Key(VK_ESCAPE);
    EXPECT_TRUE(program_->window().HasEnded());
}

TEST_F(KeyboardTest, AltSpaceIsTheSystemMenusAlone) {
    HeldKeys held({VK_MENU});
    SendMessageW(program_->hwnd(), WM_SYSKEYDOWN, VK_SPACE, Program::KeyData(VK_SPACE, true));
    EXPECT_TRUE(program_->events.keys.empty());
    EXPECT_EQ(program_->title(), kOpeningTitle);
}

}  // namespace
}  // namespace orvanel::win32_tests
