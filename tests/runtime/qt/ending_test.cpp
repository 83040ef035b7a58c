// Every way out ends the program, and nothing runs after the end. Losing the focus is not one.

#include "tests/runtime/qt/program.h"

namespace orvanel::widget_tests {

using runtime::qt::QtForm;

// Ends the program in the way a row names, then sends it a click, a key and two menu commands to
// see that none of them has an effect. The other test gives the focus to a second window and then
// draws once, to show that the program is still running.
class EndingTest : public ProgramTest {
    Q_OBJECT

private slots:
    void everyWayOutEndsTheProgram_data();
    void everyWayOutEndsTheProgram();
    void anotherWindowTakingTheFocusEndsNothing();
};

void EndingTest::everyWayOutEndsTheProgram_data() {
    QTest::addColumn<QString>("way");

    QTest::newRow("Esc") << "Esc";
    QTest::newRow("Shift+Esc") << "Shift+Esc";
    QTest::newRow("Exit menu action") << "Exit";
    QTest::newRow("Exit on the menu bar") << "menu bar Exit";
    QTest::newRow("close box") << "close";
}

void EndingTest::everyWayOutEndsTheProgram() {
    QFETCH(QString, way);
    QtForm& window = program_->window();

    if (way == "Esc") {
        program_->press(Qt::Key_Escape);
    } else if (way == "Shift+Esc") {
        program_->press(Qt::Key_Escape, Qt::ShiftModifier);
    } else if (way == "Exit") {
        program_->action("E&xit")->trigger();
    } else if (way == "menu bar Exit") {
        program_->clickOnMenuBar("E&xit");
    } else {
        // What the window system asks for on the close box, the system menu or Alt+F4.
        QVERIFY(window.close());
    }

    QVERIFY(window.HasEnded());
    QVERIFY(!window.isVisible());

    // Nothing that still reaches the window runs a handler.
    program_->click();
    QTest::keyClick(&window, Qt::Key_Space);
    program_->action("SPIN")->trigger();
    program_->action("BlackWhite")->trigger();
    // Nothing was drawn before the end, so the title, caption, colours and state must all still be
    // the opening ones.
    QCOMPARE(program_->title(), kOpeningTitle);
    QCOMPARE(program_->caption(), QtText(OpeningCaption));
    QCOMPARE(program_->label().palette().color(QPalette::Window), QColor(Qt::black));
    // A SPIN that had run would have left 1001 here.
    QCOMPARE(program_->form1.State().SpinCount, 0);
    QVERIFY(program_->form1.State().CurrentCaption.empty());
}

void EndingTest::anotherWindowTakingTheFocusEndsNothing() {
    QtForm& window = program_->window();
    // The window has to hold the focus first, or losing it would prove nothing.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // Having no parent, this widget is a window of its own and can take the focus.
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(!window.isActiveWindow());

    QVERIFY(!window.HasEnded());
    QVERIFY(window.isVisible());
    program_->click();
    // The click must still draw, which shows more than the window merely staying visible.
    QVERIFY2(DrawnNumber(program_->title()) != 0, qPrintable(program_->title()));
}

}  // namespace orvanel::widget_tests

QTEST_MAIN(orvanel::widget_tests::EndingTest)
#include "ending_test.moc"
