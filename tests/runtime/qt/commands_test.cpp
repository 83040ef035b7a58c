// The menu commands on the real window: Previous, the colour schemes and SPIN.

#include <QCoreApplication>
#include <QKeyEvent>

#include <algorithm>
#include <vector>

#include "runtime/palette.h"
#include "tests/runtime/qt/program.h"

namespace orvanel::widget_tests {

namespace {

// Gives the window its commands as menu actions, menu bar clicks and keys, then checks the label,
// the title and the form's State. A row names its command as a string, and run turns that into the
// input, so one test can cover several ways to the same command. Fore and Back read the label's
// colours, which are matched against the runtime's own palette. For SPIN, a SpinWatch is set on
// the label and window beforehand and files each event it records under the value SpinCount has at
// that moment.
QColor PaletteColor(int index) {
    const runtime::Rgb rgb = runtime::QBColor(static_cast<int16_t>(index));
    return {rgb.red, rgb.green, rgb.blue};
}

// The colours of the colour scheme's foreground and the shuffle: the palette without black.
bool IsPaletteColorButBlack(const QColor& color) {
    // Starts at 1 because index 0 is black.
    for (int index = 1; index <= 15; ++index) {
        if (color == PaletteColor(index)) {
            return true;
        }
    }
    return false;
}

// Reads the colour set in the palette, not a pixel on the screen, so the answer does not depend on
// a paint having happened.
QColor Fore(const QLabel& label) {
    return label.palette().color(QPalette::WindowText);
}

QColor Back(const QLabel& label) {
    return label.palette().color(QPalette::Window);
}

// Watches the label and the window while SPIN runs: which pass each paint came in, what the
// label showed then, and in which pass a click or key posted beforehand was finally handled.
class SpinWatch : public QObject {
public:
    // Qt drops a destroyed object from the filter lists it is in, so the watch may go before the
    // label and window do.
    explicit SpinWatch(Program& program) : program_(program) {
        program.label().installEventFilter(this);
        program.window().installEventFilter(this);
    }

    // Has 1001 entries so that passes 1 to 1000 can be used as indexes directly; entry 0 stays
    // false.
    std::vector<bool> paintedInPass = std::vector<bool>(1001, false);
    QString shownAtFirstPaint;
    // Here -1 means not handled at all, which differs from 0, the count before any SPIN.
    int clickHandledInPass = -1;
    int keyHandledInPass = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const int pass = program_.form1.State().SpinCount;
        const bool spinning = pass >= 1 && pass <= 1000;
        if (watched == &program_.label() && event->type() == QEvent::Paint && spinning) {
            if (pass == 1 && !paintedInPass[1]) {
                shownAtFirstPaint = program_.caption();
            }
            paintedInPass[static_cast<size_t>(pass)] = true;
        }
        if (watched == &program_.label() && event->type() == QEvent::MouseButtonRelease) {
            clickHandledInPass = pass;
        }
        if (watched == &program_.window() && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
            keyHandledInPass = pass;
        }
        return false;
    }

private:
    Program& program_;
};

}  // namespace

class CommandsTest : public ProgramTest {
    Q_OBJECT

private slots:
    void previousShowsTheDrawBeforeTheLatest_data();
    void previousShowsTheDrawBeforeTheLatest();
    void schemeChangesOnlyTheColours_data();
    void schemeChangesOnlyTheColours();
    void cShufflesTheColoursInTheColourScheme();
    void spinPaintsEveryPassAndTakesNoOtherInput_data();
    void spinPaintsEveryPassAndTakesNoOtherInput();

private:  // NOLINT(readability-redundant-access-specifiers): "slots" expands to nothing
    void run(const QString& command);
};

// A menu command by its caption, or a key by its name.
void CommandsTest::run(const QString& command) {
    if (command == "Backspace") {
        program_->press(Qt::Key_Backspace);
    } else if (command == "Z") {
        program_->press(Qt::Key_Z);
    } else if (command.startsWith("menu bar ")) {
        // The prefix "menu bar " is nine characters long, so "menu bar Pre&vious" leaves
        // "Pre&vious".
        program_->clickOnMenuBar(command.mid(9));
    } else {
        QAction* action = program_->action(command);
        // A failure returns from run at once, which keeps the trigger below off a null pointer.
        QVERIFY2(action != nullptr, qPrintable(command));
        action->trigger();
    }
}

void CommandsTest::previousShowsTheDrawBeforeTheLatest_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("draws");

    QTest::newRow("menu action") << "Pre&vious" << 2;
    QTest::newRow("menu bar click") << "menu bar Pre&vious" << 2;
    QTest::newRow("Backspace") << "Backspace" << 2;
    QTest::newRow("before the second draw it blanks the label") << "Pre&vious" << 1;
}

void CommandsTest::previousShowsTheDrawBeforeTheLatest() {
    QFETCH(QString, command);
    QFETCH(int, draws);

    const QStringList drawn = program_->clicks(draws);
    const QString title = program_->title();
    const int pixelSize = program_->label().font().pixelSize();
    // With two draws this is drawn.at(0). With one draw nothing came before it, and an empty label
    // is expected.
    const QString previous = draws >= 2 ? drawn.at(draws - 2) : QString();

    run(command);
    QCOMPARE(program_->caption(), previous);

    // Previous may change the caption alone; the title, font size and colours stay as the last
    // draw left them.
    QCOMPARE(program_->title(), title);
    QCOMPARE(program_->label().font().pixelSize(), pixelSize);
    QCOMPARE(Fore(program_->label()), QColor(Qt::white));
    QCOMPARE(Back(program_->label()), QColor(Qt::black));
    // The label now shows the earlier draw while CurrentCaption still holds the latest. As neither
    // stored caption moves, running the command again gives the same result.
    QCOMPARE(QtText(program_->form1.State().CurrentCaption), drawn.last());
    QCOMPARE(QtText(program_->form1.State().PreviousCaption), previous);

    // Twice in a row shows the same caption again.
    run(command);
    QCOMPARE(program_->caption(), previous);
}

void CommandsTest::schemeChangesOnlyTheColours_data() {
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QColor>("fore");  // invalid: any palette colour but black
    QTest::addColumn<QColor>("back");

    // A default-made QColor is invalid. The test takes that to mean that the exact colour cannot
    // be told beforehand, only that it is in the palette and not black.
    const QColor anyButBlack;
    QTest::newRow("BlackWhite") << QStringList{"BlackWhite"} << QColor(Qt::black)
                                << QColor(Qt::white);
    QTest::newRow("WhiteBlack after BlackWhite")
        << QStringList{"BlackWhite", "WhiteBlack"} << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("Color") << QStringList{"Color"} << anyButBlack << QColor(Qt::black);
    QTest::newRow("Color after BlackWhite")
        << QStringList{"BlackWhite", "Color"} << anyButBlack << QColor(Qt::black);
    QTest::newRow("BlackWhite after Color")
        << QStringList{"Color", "BlackWhite"} << QColor(Qt::black) << QColor(Qt::white);
    QTest::newRow("WhiteBlack after Color")
        << QStringList{"Color", "WhiteBlack"} << QColor(Qt::white) << QColor(Qt::black);
}

void CommandsTest::schemeChangesOnlyTheColours() {
    QFETCH(QStringList, commands);
    QFETCH(QColor, fore);
    QFETCH(QColor, back);

    const QLabel& label = program_->label();
    const auto checkColours = [&] {
        if (fore.isValid()) {
            QCOMPARE(Fore(label), fore);
        } else {
            QVERIFY2(IsPaletteColorButBlack(Fore(label)), qPrintable(Fore(label).name()));
            // The index in the state has to name the colour on the label: if it is 4, the text
            // must have PaletteColor(4).
            QCOMPARE(Fore(label), PaletteColor(program_->form1.State().ColorIndex));
        }
        QCOMPARE(Back(label), back);
    };

    for (const QString& command : commands) {
        run(command);
    }
    checkColours();
    QCOMPARE(program_->caption(), QtText(OpeningCaption));
    QCOMPARE(program_->title(), kOpeningTitle);
    QCOMPARE(label.font().pixelSize(), 35);
    // An empty CurrentCaption shows that changing the scheme did not draw.
    QVERIFY(program_->form1.State().CurrentCaption.empty());

    // Every draw applies the scheme in force again.
    for (int draw = 0; draw < 5; ++draw) {
        program_->click();
        checkColours();
    }
}

void CommandsTest::cShufflesTheColoursInTheColourScheme() {
    run("Color");
    const QLabel& label = program_->label();

    program_->press(Qt::Key_C);
    QVERIFY2(IsPaletteColorButBlack(Fore(label)), qPrintable(Fore(label).name()));
    QVERIFY2(IsPaletteColorButBlack(Back(label)), qPrintable(Back(label).name()));
    // After C the index goes with the background, whereas after choosing the scheme or drawing in
    // it, it goes with the text colour.
    QCOMPARE(Back(label), PaletteColor(program_->form1.State().ColorIndex));
    QCOMPARE(program_->caption(), QtText(OpeningCaption));
    QCOMPARE(program_->title(), kOpeningTitle);

    // The next draw puts the background back to black.
    program_->click();
    QCOMPARE(Back(label), QColor(Qt::black));
    QVERIFY2(IsPaletteColorButBlack(Fore(label)), qPrintable(Fore(label).name()));
}

void CommandsTest::spinPaintsEveryPassAndTakesNoOtherInput_data() {
    QTest::addColumn<QString>("command");

    QTest::newRow("menu action") << "SPIN";
    QTest::newRow("Z key") << "Z";
}

void CommandsTest::spinPaintsEveryPassAndTakesNoOtherInput() {
    QFETCH(QString, command);
    // Nothing is painted before the window system has put the window on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(&program_->window()));

    // Set up before the command runs, so that the paint in pass 1 is not missed.
    SpinWatch watch(*program_);
    // Input that is waiting when SPIN starts; it must wait until SPIN is over.
    program_->postClick();
    // postEvent takes ownership of the event, so it must be made with new and not deleted here.
    QCoreApplication::postEvent(&program_->window(),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, {}, " "));

    run(command);

    // The search starts at 1 because entry 0 is never set. Subtracting begin() turns the position
    // into a pass number: 57 if pass 57 is the first without a paint, or 1001, the end of the
    // vector, if none is missing.
    const auto unpainted =
        std::find(watch.paintedInPass.begin() + 1, watch.paintedInPass.end(), false) -
        watch.paintedInPass.begin();
    QVERIFY2(unpainted == 1001, qPrintable(QStringLiteral("no paint in pass %1").arg(unpainted)));
    // The first pass paints what the label held before SPIN, ahead of its draw.
    QCOMPARE(watch.shownAtFirstPaint, QtText(OpeningCaption));
    // The count stands one past the last pass when SPIN has run to its end.
    QCOMPARE(program_->form1.State().SpinCount, 1001);

    // Delivers input still waiting in the queue. Had SPIN let the click or the key in, its pass
    // would be between 1 and 1000; had either got lost, it would still be -1.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(watch.clickHandledInPass, 1001);
    QCOMPARE(watch.keyHandledInPass, 1001);

    // The waiting click and Space come after SPIN and draw too, so the number is read from the
    // title as it is now and the label and state are checked against it.
    const int number = DrawnNumber(program_->title());
    QVERIFY2(number >= 1 && number <= 322, qPrintable(program_->title()));
    QCOMPARE(program_->caption(), CaptionOf(number));
    QCOMPARE(QtText(program_->form1.State().CurrentCaption), program_->caption());
    QVERIFY(!program_->window().HasEnded());
}

}  // namespace orvanel::widget_tests

QTEST_MAIN(orvanel::widget_tests::CommandsTest)
#include "commands_test.moc"
