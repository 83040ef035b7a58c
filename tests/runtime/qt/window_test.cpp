// The window as it opens, and a click on it drawing a passage.

#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

#include "tests/runtime/qt/program.h"

namespace orvanel::widget_tests {

class WindowTest : public ProgramTest {
    Q_OBJECT

private slots:
    void isAFixedGoldenRectangleWithTheLabelBelowTheMenuBar();
    void outerSizeStaysGoldenAsTheFrameChanges();
    void frameKnownBeforeLoadGivesTheLabelTheInside();
    void framePlacement_data();
    void framePlacement();
    void menuBarHoldsTheCommandsInOrder();
    void labelShowsTheOpeningCaptionWhiteOnBlack();
    void clickDrawsANumberedPassage();
    void otherMouseActionsDoNotDraw_data();
    void otherMouseActionsDoNotDraw();
};

// Checks the layout first and the placement last, because the frame is known only after the window
// manager has added it.
void WindowTest::isAFixedGoldenRectangleWithTheLabelBelowTheMenuBar() {
    QWidget& window = program_->window();
    QVERIFY(window.isVisible());
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QCOMPARE(window.size(), window.minimumSize());

    // 10000 twips at 15 to the pixel, and the height that makes the golden ratio with it.
    const int width = window.width();
    const int height = window.height();
    // 10000 / 15 is 666.67, rounded to 667.
    QCOMPARE(width, 667);
    const double goldenRatio = (std::sqrt(5.0) + 1.0) / 2.0;
    // 667 / 1.618 is 412.2, and half a pixel either way leaves 412 as the only whole height that
    // passes.
    QVERIFY2(std::abs(height - width / goldenRatio) <= 0.5,
             qPrintable(QStringLiteral("%1 x %2").arg(width).arg(height)));

    const QMenuBar* menuBar = program_->window().MenuBar();
    // The menu bar's height depends on style and font, so it is read rather than fixed. The label
    // must take exactly what is left, with no gap or overlap.
    const int menuHeight = menuBar->height();
    QVERIFY(menuHeight > 0);
    QCOMPARE(menuBar->geometry(), QRect(0, 0, width, menuHeight));
    QCOMPARE(program_->label().geometry(), QRect(0, menuHeight, width, height - menuHeight));

    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));

    // Once on the screen, the whole window, its frame included, is centred.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // Measured anew at each retry, because the window manager may frame and move the window after
    // it is shown. One pixel is allowed, since QRect::center() gives whole pixels.
    const auto offCentre = [&] { return window.frameGeometry().center() - screenCentre; };
    QTRY_VERIFY2(
        std::abs(offCentre().x()) <= 1 && std::abs(offCentre().y()) <= 1,
        qPrintable(QStringLiteral("off by %1, %2").arg(offCentre().x()).arg(offCentre().y())));

    QCOMPARE(program_->title(), kOpeningTitle);
    // The opening caption is shown without entering the history, so both stay empty until the
    // first draw.
    QVERIFY(program_->form1.State().CurrentCaption.empty());
    QVERIFY(program_->form1.State().PreviousCaption.empty());
}

namespace {

// The window, its menu bar and its label fill the frame's inside; the handlers read the outer
// size and the inner area from them.
void VerifyInside(runtime::qt::QtForm& window, QSize outer, QMargins frame) {
    const QSize inside(outer.width() - frame.left() - frame.right(),
                       outer.height() - frame.top() - frame.bottom());
    QCOMPARE(window.WindowSize().Outer(), outer);
    QCOMPARE(window.size(), inside);
    QCOMPARE(window.minimumSize(), inside);
    QCOMPARE(window.maximumSize(), inside);
    const int menuHeight = window.MenuBar()->height();
    QCOMPARE(window.MenuBar()->geometry(), QRect(0, 0, inside.width(), menuHeight));
    QCOMPARE(window.Label1().geometry(),
             QRect(0, menuHeight, inside.width(), inside.height() - menuHeight));
    QCOMPARE(window.Width(), runtime::qt::ToTwips(outer.width()));
    QCOMPARE(window.ScaleWidth(), runtime::qt::ToTwips(inside.width()));
    QCOMPARE(window.ScaleHeight(), runtime::qt::ToTwips(inside.height() - menuHeight));
}

}  // namespace

// The frame comes, changes with a theme or a manager, and goes; the outer size stays, and the
// label keeps filling what the frame leaves inside, its caption and font as they were.
void WindowTest::outerSizeStaysGoldenAsTheFrameChanges() {
    runtime::qt::QtForm& window = program_->window();
    const QSize golden = window.size();
    QCOMPARE(golden, QSize(667, 412));
    VerifyInside(window, golden, QMargins());

    const int menuHeight = window.MenuBar()->height();
    const struct {
        const char* frame;
        QMargins margins;
        QSize inside;
    } frames[] = {
        {"openbox's", QMargins(1, 20, 1, 1), QSize(665, 391)},
        {"openbox's Onyx", QMargins(2, 19, 2, 2), QSize(663, 391)},
        {"xfwm4's", QMargins(5, 29, 5, 5), QSize(657, 378)},
        {"mutter's", QMargins(0, 37, 0, 0), QSize(667, 375)},
        {"taller than the window", QMargins(0, 500, 0, 0), QSize(667, menuHeight + 1)},
        {"none", QMargins(), golden},
    };
    for (const auto& [name, margins, inside] : frames) {
        window.WindowSize().SetFrame(margins);
        QVERIFY2(window.size() == inside, name);
        if (inside.height() > menuHeight + 1) {
            VerifyInside(window, golden, margins);
            QVERIFY2(!QTest::currentTestFailed(), name);
        }
        QCOMPARE(program_->caption(), QtText(OpeningCaption));
        QCOMPARE(program_->label().font().pixelSize(), 35);
    }
    VerifyInside(window, golden, QMargins());
}

// Where the window manager tells the frame before the window shows, Load sizes the label to the
// inside at once.
void WindowTest::frameKnownBeforeLoadGivesTheLabelTheInside() {
    program_.reset();
    runtime::qt::QtHost host{Form1::Design()};
    Form1 form1{host.Me(), host.RandomSource(), host.FileSystem()};
    const QMargins frame(1, 20, 1, 1);
    host.Window().WindowSize().SetFrame(frame);
    host.Start(form1);
    VerifyInside(host.Window(), QSize(667, 412), frame);
}

void WindowTest::framePlacement_data() {
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("topLeft");

    const QSize window(669, 431);  // the window in openbox's frame
    // Half the spare room on each side, rounded down: (1024 - 669) / 2 = 177.5 gives 177, and (768
    // - 431) / 2 = 168.5 gives 168.
    QTest::newRow("centred on a large screen")
        << window << QRect(0, 0, 1024, 768) << QPoint(177, 168);
    QTest::newRow("centred below a panel") << window << QRect(0, 30, 1024, 738) << QPoint(177, 183);
    // The area's own origin counts: 1920 + (1280 - 669) / 2 = 2225.5 gives 2225.
    QTest::newRow("on the second of two screens")
        << window << QRect(1920, 0, 1280, 1024) << QPoint(2225, 296);
    QTest::newRow("exactly as wide as the screen")
        << QSize(640, 431) << QRect(0, 0, 640, 480) << QPoint(0, 24);
    // Centring would put x at (640 - 669) / 2 = -14.5, so it stops at the left edge. The height
    // fits, and y is still centred: 49 / 2 gives 24.
    QTest::newRow("too wide for 640 x 480") << window << QRect(0, 0, 640, 480) << QPoint(0, 24);
    QTest::newRow("too wide and too high") << window << QRect(0, 0, 640, 400) << QPoint(0, 0);
    // The limit is the corner of the available area, not zero: 48 + (592 - 669) / 2 = 9.5 would
    // lie under the panel, so x stays at 48.
    QTest::newRow("too wide beside a left panel")
        << window << QRect(48, 0, 592, 480) << QPoint(48, 24);
    // The same for the height: 24 + (376 - 431) / 2 = -3.5, so y stays at 24, while x is centred
    // at 131 / 2, giving 65.
    QTest::newRow("too high below a top panel")
        << window << QRect(0, 24, 800, 376) << QPoint(65, 24);
}

// Centred where it fits; where it does not, its top-left corner, with the title bar's left end
// and the first menu item, stays on the screen.
void WindowTest::framePlacement() {
    QFETCH(QSize, frame);
    QFETCH(QRect, available);
    QFETCH(QPoint, topLeft);

    // The position is worked out from the two arguments, so the rows need no screens of these
    // sizes.
    QCOMPARE(runtime::qt::FramePosition(frame, available), topLeft);
}

void WindowTest::menuBarHoldsTheCommandsInOrder() {
    const QList<QAction*> bar = program_->window().MenuBar()->actions();
    QStringList barCaptions;
    for (const QAction* action : bar) {
        barCaptions << action->text();
    }
    QCOMPARE(barCaptions, QStringList({"E&xit", "Pre&vious", "&Save", "Display", "SPIN"}));

    // A mismatch in the comparison above leaves the function, so index 3 exists here and is
    // Display.
    const QMenu* display = bar.at(3)->menu();
    QVERIFY(display != nullptr);
    QStringList displayCaptions;
    for (const QAction* action : display->actions()) {
        displayCaptions << action->text();
    }
    QCOMPARE(displayCaptions, QStringList({"Color", "BlackWhite", "WhiteBlack"}));
    for (const QAction* action : bar) {
        QVERIFY2(action == bar.at(3) || action->menu() == nullptr, qPrintable(action->text()));
    }

    QList<QAction*> all = bar;
    all << display->actions();
    for (const QAction* action : all) {
        // The key S saves although no action carries a shortcut. One set here would be a second
        // route for the same key.
        QVERIFY2(action->shortcut().isEmpty(), qPrintable(action->text()));
        QVERIFY2(action->isEnabled(), qPrintable(action->text()));
        QVERIFY2(action->isVisible(), qPrintable(action->text()));
        QVERIFY2(!action->isCheckable(), qPrintable(action->text()));
    }
}

void WindowTest::labelShowsTheOpeningCaptionWhiteOnBlack() {
    const QLabel& label = program_->label();
    QCOMPARE(label.text(),
             QStringLiteral(
                 "Psalms 119:162 ->  I rejoice at thy word, as one that findeth great spoil."));
    QCOMPARE(label.text(), QtText(OpeningCaption));

    QCOMPARE(label.palette().color(QPalette::WindowText), QColor(Qt::white));
    QCOMPARE(label.palette().color(QPalette::Window), QColor(Qt::black));
    QVERIFY(label.autoFillBackground());  // the black is painted, not left to the parent

    QCOMPARE(label.textFormat(), Qt::PlainText);
    QVERIFY(label.wordWrap());
    QCOMPARE(label.alignment(), Qt::AlignHCenter | Qt::AlignTop);
    QCOMPARE(program_->window().focusWidget(), &label);  // a screen reader reads it first

    // 26 points at 96 dpi.
    QVERIFY(label.font().bold());
    QCOMPARE(label.font().pixelSize(), 35);
    const QString family = QFontInfo(label.font()).family();
    QVERIFY2(family == "Microsoft Sans Serif" || family == "Liberation Sans", qPrintable(family));
}

void WindowTest::clickDrawsANumberedPassage() {
    // Enough clicks to see the history move on and the font size set on every draw.
    QString before;
    for (int click = 0; click < 20; ++click) {
        program_->click();

        const QString title = program_->title();
        const int number = DrawnNumber(title);
        QVERIFY2(number >= 1 && number <= 322, qPrintable(title));

        const QString caption = program_->caption();
        // Numbers above PassageCount have no passage and show the fallback caption at its own
        // size. A passage is set at 20 * 96 / 72 = 26.67, so 27 pixels.
        const bool fallback = number > PassageCount;
        QCOMPARE(caption, CaptionOf(number));
        QVERIFY2(caption.startsWith("Psalms") || caption.startsWith("Proverbs"),
                 qPrintable(caption));
        // 20 points at 96 dpi; the fallback keeps the 26 of the opening.
        QCOMPARE(program_->label().font().pixelSize(), fallback ? 35 : 27);
        QVERIFY(program_->label().font().bold());
        QCOMPARE(program_->label().palette().color(QPalette::WindowText), QColor(Qt::white));
        QCOMPARE(program_->label().palette().color(QPalette::Window), QColor(Qt::black));

        const WindowState& state = program_->form1.State();
        QCOMPARE(QtText(state.CurrentCaption), caption);
        // One draw behind: empty after the first click, then the caption of the draw before.
        QCOMPARE(QtText(state.PreviousCaption), before);
        QCOMPARE(state.QuoteNumber, number);
        before = caption;
    }
}

void WindowTest::otherMouseActionsDoNotDraw_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("releasedOffTheLabel");

    QTest::newRow("right click") << Qt::RightButton << false;
    QTest::newRow("middle click") << Qt::MiddleButton << false;
    QTest::newRow("left press dragged off the label") << Qt::LeftButton << true;
}

// Press and release are sent separately so that they can differ in place. (-10, -10) is in the
// label's own coordinates, above and to the left of it. The release still goes to the label, which
// has to ignore it there.
void WindowTest::otherMouseActionsDoNotDraw() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, releasedOffTheLabel);

    QLabel& label = program_->label();
    const QPoint release = releasedOffTheLabel ? QPoint(-10, -10) : label.rect().center();
    QTest::mousePress(&label, button, {}, label.rect().center());
    QTest::mouseRelease(&label, button, {}, release);

    QCOMPARE(program_->title(), kOpeningTitle);
    QCOMPARE(program_->caption(), QtText(OpeningCaption));
    QVERIFY(program_->form1.State().CurrentCaption.empty());
}

}  // namespace orvanel::widget_tests

// Supplies main() with the QApplication, which must exist before init() can build a window.
QTEST_MAIN(orvanel::widget_tests::WindowTest)
#include "window_test.moc"
