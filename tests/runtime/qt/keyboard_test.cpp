// Keys reach the window's handler through the window system's path, focus handling and
// shortcuts included, and turn into the virtual-key codes the handler knows.

#include <utility>

#include "runtime/qt/qt_keys.h"
#include "tests/runtime/qt/program.h"

namespace orvanel::widget_tests {

class KeyboardTest : public ProgramTest {
    Q_OBJECT

private slots:
    void keysDrawOrDoNothing_data();
    void keysDrawOrDoNothing();
    void altAloneMakesTheMenuBarActive_data();
    void altAloneMakesTheMenuBarActive();
    void secondAltOrF10LeavesTheMenuBar_data();
    void secondAltOrF10LeavesTheMenuBar();
    void currentMenuBarItemIsMarked_data();
    void currentMenuBarItemIsMarked();
    void virtualKeyCodes_data();
    void virtualKeyCodes();
    void keyCodesOnOtherLayouts_data();
    void keyCodesOnOtherLayouts();
};

void KeyboardTest::keysDrawOrDoNothing_data() {
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("draws");

    const Qt::KeyboardModifiers none;
    QTest::newRow("Tab") << Qt::Key_Tab << none << true;
    // Qt reports Shift+Tab as a key of its own, Key_Backtab, so the row sends that and not Key_Tab
    // with Shift.
    QTest::newRow("Shift+Tab") << Qt::Key_Backtab << Qt::KeyboardModifiers(Qt::ShiftModifier)
                               << true;
    QTest::newRow("Ctrl+Tab") << Qt::Key_Tab << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
    QTest::newRow("Return") << Qt::Key_Return << none << true;
    QTest::newRow("Ctrl+Return") << Qt::Key_Return << Qt::KeyboardModifiers(Qt::ControlModifier)
                                 << true;
    // Qt also tells the keypad's Enter from Return, but both have the virtual-key code 13, so both
    // draw.
    QTest::newRow("keypad Enter") << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier)
                                  << true;
    QTest::newRow("Space") << Qt::Key_Space << none << true;
    QTest::newRow("Shift+Space") << Qt::Key_Space << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                 << true;
    QTest::newRow("B") << Qt::Key_B << none << true;
    QTest::newRow("Shift+B") << Qt::Key_B << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
    QTest::newRow("N") << Qt::Key_N << none << true;
    QTest::newRow("Ctrl+N") << Qt::Key_N << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
    QTest::newRow("V") << Qt::Key_V << none << true;
    QTest::newRow("Ctrl+Shift+V") << Qt::Key_V
                                  << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)
                                  << true;

    // The keys from here on must change nothing. The arrows and F1 do have virtual-key codes, as
    // virtualKeyCodes shows, so it is not for want of a code that they are ignored.
    QTest::newRow("Left") << Qt::Key_Left << none << false;
    QTest::newRow("Right") << Qt::Key_Right << none << false;
    QTest::newRow("Up") << Qt::Key_Up << none << false;
    QTest::newRow("Down") << Qt::Key_Down << none << false;
    QTest::newRow("F1") << Qt::Key_F1 << none << false;
    QTest::newRow("digit 2") << Qt::Key_2 << none << false;
    // Qt uses the same key value for both sets of digits; KeypadModifier alone marks this one as
    // the keypad's.
    QTest::newRow("keypad 0") << Qt::Key_0 << Qt::KeyboardModifiers(Qt::KeypadModifier) << false;
    QTest::newRow("keypad 5") << Qt::Key_5 << Qt::KeyboardModifiers(Qt::KeypadModifier) << false;
    // X is the access key of Exit, but only together with Alt. By itself it must neither draw nor
    // end the program.
    QTest::newRow("X") << Qt::Key_X << none << false;
    QTest::newRow("Shift+X") << Qt::Key_X << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
    // C shuffles the colours once the Color command has been run, which this test does not do.
    QTest::newRow("C outside the colour scheme") << Qt::Key_C << none << false;
}

void KeyboardTest::keysDrawOrDoNothing() {
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, draws);

    program_->press(key, modifiers);

    QVERIFY(!program_->window().HasEnded());
    const WindowState& state = program_->form1.State();
    if (draws) {
        // The number comes from the title, and the caption that belongs to it must be both on the
        // label and in the state, so all three have to come from one draw.
        const int number = DrawnNumber(program_->title());
        QVERIFY2(number >= 1 && number <= 322, qPrintable(program_->title()));
        QCOMPARE(program_->caption(), CaptionOf(number));
        QCOMPARE(QtText(state.CurrentCaption), program_->caption());
    } else {
        QCOMPARE(program_->title(), kOpeningTitle);
        QCOMPARE(program_->caption(), QtText(OpeningCaption));
        QVERIFY(state.CurrentCaption.empty());
        // A key could change the colours and leave the title and caption alone, as C does in the
        // colour scheme, so the colours are checked as well.
        QCOMPARE(state.ColorIndex, 0);
        QCOMPARE(program_->label().palette().color(QPalette::WindowText), QColor(Qt::white));
        QCOMPARE(program_->label().palette().color(QPalette::Window), QColor(Qt::black));
    }
}

// With a screen reader listening, Qt's accessibility bridge takes each key the window system
// delivers, and posts a copy of it to the window once the reader has answered: by then the
// real Alt has been seen whole, press and release.
void KeyboardTest::altAloneMakesTheMenuBarActive_data() {
    QTest::addColumn<bool>("copied");

    QTest::newRow("as typed") << false;
    QTest::newRow("and its copy after it") << true;
}

void KeyboardTest::altAloneMakesTheMenuBarActive() {
    QFETCH(bool, copied);

    // The copies are posted to the QWindow, not the widget, so that they pass through Qt's
    // handling of window keys on their way.
    QWindow* window = program_->window().windowHandle();
    QVERIFY(QTest::qWaitForWindowActive(window));
    program_->press(Qt::Key_Alt);
    if (copied) {
        // As the bridge copies them: the modifiers each key had as it came.
        QCoreApplication::postEvent(window,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier));
        QCoreApplication::postEvent(window,
                                    new QKeyEvent(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier));
        // Posted events only wait in the queue; this delivers them, the press before the release.
        QCoreApplication::processEvents();
    }

    const QMenuBar* bar = program_->window().MenuBar();
    // The copied Alt must not count as a second one and take the bar out of use again. Exit, the
    // first item, has to be the active one in both rows.
    QCOMPARE(bar->activeAction(), bar->actions().first());
    QCOMPARE(program_->title(), kOpeningTitle);  // no command ran
}

// As on Windows, the key that made the menu bar active leaves it again, as does the other one;
// the key after that is the window's. Left active, the bar would take Space or Enter for its
// first item, Exit.
void KeyboardTest::secondAltOrF10LeavesTheMenuBar_data() {
    QTest::addColumn<Qt::Key>("first");
    QTest::addColumn<Qt::Key>("second");
    QTest::addColumn<Qt::Key>("then");

    for (const auto& [name, key] :
         {std::pair{"Space", Qt::Key_Space}, std::pair{"Return", Qt::Key_Return},
          std::pair{"N", Qt::Key_N}}) {
        QTest::addRow("Alt, Alt, %s", name) << Qt::Key_Alt << Qt::Key_Alt << key;
        QTest::addRow("F10, F10, %s", name) << Qt::Key_F10 << Qt::Key_F10 << key;
    }
    QTest::newRow("Alt, F10, Space") << Qt::Key_Alt << Qt::Key_F10 << Qt::Key_Space;
    QTest::newRow("F10, Alt, Space") << Qt::Key_F10 << Qt::Key_Alt << Qt::Key_Space;
}

void KeyboardTest::secondAltOrF10LeavesTheMenuBar() {
    QFETCH(Qt::Key, first);
    QFETCH(Qt::Key, second);
    QFETCH(Qt::Key, then);

    QVERIFY(QTest::qWaitForWindowActive(program_->window().windowHandle()));
    const QMenuBar* bar = program_->window().MenuBar();
    program_->press(first);
    QCOMPARE(bar->activeAction(), bar->actions().first());
    program_->press(second);
    QCOMPARE(bar->activeAction(), nullptr);
    QVERIFY(!bar->hasFocus());

    program_->press(then);
    QVERIFY(!program_->window().HasEnded());
    const int number = DrawnNumber(program_->title());
    QVERIFY2(number >= 1 && number <= 322, qPrintable(program_->title()));

    program_->press(Qt::Key_Alt);  // and the bar comes back as before
    QCOMPARE(bar->activeAction(), bar->actions().first());
}

// Worked from the keyboard, the menu bar shows which item is the current one, and only that one.
void KeyboardTest::currentMenuBarItemIsMarked_data() {
    QTest::addColumn<QList<Qt::Key>>("keys");
    QTest::addColumn<int>("current");

    QTest::newRow("F10") << QList<Qt::Key>{Qt::Key_F10} << 0;
    QTest::newRow("Alt") << QList<Qt::Key>{Qt::Key_Alt} << 0;
    // F10 makes item 0 current and each Right moves one on, 0 to 1 to 2, which is Save.
    QTest::newRow("F10, Right, Right")
        << QList<Qt::Key>{Qt::Key_F10, Qt::Key_Right, Qt::Key_Right} << 2;
}

void KeyboardTest::currentMenuBarItemIsMarked() {
    QFETCH(QList<Qt::Key>, keys);
    QFETCH(int, current);

    // Without the focus, the window would not get the keys as it does in use.
    QVERIFY(QTest::qWaitForWindowActive(program_->window().windowHandle()));
    QMenuBar* bar = program_->window().MenuBar();
    // Taken before a key is pressed, at the point looked at again below, so that there is an
    // unmarked colour to compare with.
    const QColor unmarked = bar->grab().toImage().pixelColor(
        bar->actionGeometry(bar->actions().at(current)).topLeft() + QPoint(2, 2));
    for (const Qt::Key key : keys) {
        program_->press(key);
    }
    QCOMPARE(bar->activeAction(), bar->actions().at(current));

    const QImage shown = bar->grab().toImage();
    const QColor highlight = bar->palette().color(QPalette::Highlight);
    // If the highlight were the same as the unmarked colour, finding it on the current item would
    // prove nothing.
    QVERIFY(highlight != unmarked);
    for (int i = 0; i < bar->actions().size(); ++i) {
        // Inside the item's frame, clear of its caption.
        const QPoint inside = bar->actionGeometry(bar->actions().at(i)).topLeft() + QPoint(2, 2);
        // Compares two truth values, so it fails both for a current item without the highlight and
        // for another item with it. With current at 2, the highlight must be at 2 and missing at
        // 0, 1, 3 and 4.
        QCOMPARE(shown.pixelColor(inside) == highlight, i == current);
    }
}

void KeyboardTest::virtualKeyCodes_data() {
    // Qt Test checks the type of each value put into a row, so the keys are cast to int to suit
    // this column.
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("code");

    const Qt::KeyboardModifiers none;
    const Qt::KeyboardModifiers shift(Qt::ShiftModifier);
    const Qt::KeyboardModifiers ctrl(Qt::ControlModifier);
    const Qt::KeyboardModifiers alt(Qt::AltModifier);
    const Qt::KeyboardModifiers keypad(Qt::KeypadModifier);

    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << none << 8;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << none << 9;
    // Both Qt keys for Tab must give the one code, 9.
    QTest::newRow("Backtab") << int(Qt::Key_Backtab) << shift << 9;
    QTest::newRow("Return") << int(Qt::Key_Return) << none << 13;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << keypad << 13;
    QTest::newRow("Esc") << int(Qt::Key_Escape) << none << 27;
    QTest::newRow("Space") << int(Qt::Key_Space) << none << 32;
    QTest::newRow("Shift+Space") << int(Qt::Key_Space) << shift << 32;
    QTest::newRow("Left") << int(Qt::Key_Left) << none << 37;
    QTest::newRow("Up") << int(Qt::Key_Up) << none << 38;
    QTest::newRow("Right") << int(Qt::Key_Right) << none << 39;
    QTest::newRow("Down") << int(Qt::Key_Down) << none << 40;
    QTest::newRow("digit 0") << int(Qt::Key_0) << none << 48;
    QTest::newRow("digit 9") << int(Qt::Key_9) << none << 57;
    // A letter has the code of its capital in ASCII, whatever modifiers are held: A is 65, so N,
    // 13 letters on, is 78 even with Ctrl.
    QTest::newRow("A") << int(Qt::Key_A) << none << 65;
    QTest::newRow("B") << int(Qt::Key_B) << none << 66;
    QTest::newRow("Shift+B") << int(Qt::Key_B) << shift << 66;
    QTest::newRow("Ctrl+N") << int(Qt::Key_N) << ctrl << 78;
    QTest::newRow("Alt+S") << int(Qt::Key_S) << alt << 83;
    QTest::newRow("Ctrl+Shift+V") << int(Qt::Key_V) << (ctrl | shift) << 86;
    QTest::newRow("Z") << int(Qt::Key_Z) << none << 90;
    // The keypad's digits count from 96, so 5 gives 101 and 9 gives 105. Without KeypadModifier
    // the same Qt keys give 48 to 57.
    QTest::newRow("keypad 0") << int(Qt::Key_0) << keypad << 96;
    QTest::newRow("keypad 5") << int(Qt::Key_5) << keypad << 101;
    QTest::newRow("keypad 9") << int(Qt::Key_9) << keypad << 105;
    // The function keys count from 112, so F12 is 112 + 11 = 123.
    QTest::newRow("F1") << int(Qt::Key_F1) << none << 112;
    QTest::newRow("F12") << int(Qt::Key_F12) << none << 123;
    // The answer 0 means that the key has no code.
    QTest::newRow("a key with no code") << int(Qt::Key_VolumeUp) << none << 0;
}

void KeyboardTest::virtualKeyCodes() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, code);

    QCOMPARE(runtime::qt::VirtualKeyCode(key, modifiers), code);
}

// Keys as X11 reports them under other layouts: the Qt key of the cap's character and the
// physical key's keycode (the kernel's plus 8).
void KeyboardTest::keyCodesOnOtherLayouts_data() {
    // An int because many rows pass a character's Unicode value, such as 0x0418, for which Qt::Key
    // has no name.
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<uint>("keycode");
    QTest::addColumn<int>("code");

    const Qt::KeyboardModifiers none;
    const Qt::KeyboardModifiers shift(Qt::ShiftModifier);
    // Russian: the Cyrillic letters at the US command letters' places.
    QTest::newRow("ru: I on the B key") << 0x0418 << none << 56u << 66;
    // A Cyrillic letter has no code of its own, so the physical key decides: keycode 56 is the B
    // key and gives 66, with Shift or without.
    QTest::newRow("ru: Shift+I on the B key") << 0x0418 << shift << 56u << 66;
    QTest::newRow("ru: TE on the N key") << 0x0422 << none << 57u << 78;
    QTest::newRow("ru: EM on the V key") << 0x041C << none << 55u << 86;
    QTest::newRow("ru: ES on the C key") << 0x0421 << none << 54u << 67;
    QTest::newRow("ru: YERU on the S key") << 0x042B << none << 39u << 83;
    QTest::newRow("ru: YA on the Z key") << 0x042F << none << 52u << 90;
    QTest::newRow("ru: SHORT I on the Q key") << 0x0419 << none << 24u << 81;
    QTest::newRow("ru: SOFT SIGN on the M key") << 0x042C << none << 58u << 77;
    QTest::newRow("ru: EL on the K key") << 0x041B << none << 45u << 75;
    // Keycode 47 is not a letter key on the US layout, so there is no letter to fall back on and
    // the answer is 0.
    QTest::newRow("ru: ZHE on the semicolon key") << 0x0416 << none << 47u << 0;
    QTest::newRow("ru: BE on the comma key") << 0x0411 << none << 59u << 0;
    QTest::newRow("ru: HA on the bracket key") << 0x0425 << none << 34u << 0;
    // The full stop has a code of its own, 190, and that is used wherever the key sits.
    QTest::newRow("ru: full stop on the slash key") << int(Qt::Key_Period) << none << 61u << 190;
    QTest::newRow("ru: a letter with no keycode") << 0x0418 << none << 0u << 0;
    // Keycode 58 is M, the last letter of its row; 59 is one past it and must not give a letter.
    QTest::newRow("ru: a keycode past the letters") << 0x0418 << none << 59u << 0;
    // Falling back on the physical key is not for Cyrillic alone: Greek and Hebrew letters on
    // keycode 56 give 66 too.
    QTest::newRow("el: BETA on the B key") << 0x0392 << none << 56u << 66;
    QTest::newRow("he: NUN on the B key") << 0x05E0 << none << 56u << 66;
    // German and French keep their caps: Z and Y swap, A and Q swap, umlauts have no code.
    QTest::newRow("de: Z on the US Y key") << int(Qt::Key_Z) << none << 29u << 90;
    // A plain Latin letter goes by its cap, not its place. Keycode 52 gives 89 for Y here, but 90
    // for the Russian YA above.
    QTest::newRow("de: Y on the US Z key") << int(Qt::Key_Y) << none << 52u << 89;
    QTest::newRow("de: O umlaut on the semicolon key") << 0x00D6 << none << 47u << 0;
    QTest::newRow("fr: A on the US Q key") << int(Qt::Key_A) << none << 24u << 65;
    QTest::newRow("fr: E acute on the 2 key") << 0x00C9 << none << 11u << 0;
    // Keycode 25 is a letter key, yet the answer is 0: a Latin letter outside A to Z does not fall
    // back on the key's place.
    QTest::newRow("tr F: G breve on the US W key") << 0x011E << none << 25u << 0;
    // The same keycode gives 66 for the Cyrillic I, so the physical key counts only when the Qt
    // key is a letter of another script.
    QTest::newRow("a key with no code on a letter key")
        << int(Qt::Key_VolumeUp) << none << 56u << 0;
}

void KeyboardTest::keyCodesOnOtherLayouts() {
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(uint, keycode);
    QFETCH(int, code);

    // KeyCode is given the keycode as well, which VirtualKeyCode does not take; the rows above
    // depend on it.
    QCOMPARE(runtime::qt::KeyCode(key, modifiers, keycode), code);
}

}  // namespace orvanel::widget_tests

QTEST_MAIN(orvanel::widget_tests::KeyboardTest)
#include "keyboard_test.moc"
