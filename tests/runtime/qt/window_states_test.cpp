// The window keeps its size whatever state or size the window manager offers it, its icon
// comes in every size a desktop asks for, and a Wayland session runs it through Xwayland
// unless the user has chosen a platform.

#include <QWindow>

#include "tests/runtime/qt/program.h"

namespace orvanel::widget_tests {

using runtime::qt::DefaultPlatform;

class WindowStatesTest : public ProgramTest {
    Q_OBJECT

private slots:
    void init() {
        ProgramTest::init();
        QVERIFY(QTest::qWaitForWindowExposed(&program_->window()));
        fixedSize_ = program_->window().size();
    }

    void largerStatesAreRefused_data();
    void largerStatesAreRefused();
    void minimisingAndRestoringChangeNothing();
    void aSizeForcedWithoutAStateIsPutBack();
    void iconComesInEverySize();
    void defaultPlatform_data();
    void defaultPlatform();

private:  // NOLINT(readability-redundant-access-specifiers): "slots" expands to nothing
    // A click on the label through the event queue, behind whatever the window has queued for
    // itself; returns once it has drawn.
    void drawBehindTheQueue() {
        program_->postClick();
        QTRY_VERIFY(DrawnNumber(program_->title()) != 0);
    }

    // Waits until the window is back in this state at its own size. The platform's side
    // first: it reports its changes to the widget later, through the event queue.
    void verifyBack(Qt::WindowStates state) {
        QWidget& window = program_->window();
        QTRY_COMPARE(window.windowHandle()->windowStates(), state);
        QTRY_COMPARE(window.windowHandle()->size(), fixedSize_);
        QCOMPARE(window.windowState(), state);
        QCOMPARE(window.size(), fixedSize_);
    }

    QSize fixedSize_;
};

void WindowStatesTest::largerStatesAreRefused_data() {
    QTest::addColumn<Qt::WindowStates>("offered");
    QTest::addColumn<Qt::WindowStates>("kept");
    QTest::addColumn<bool>("fromThePlatform");

    for (const bool platform : {false, true}) {
        // The platform side is where a window manager's change arrives; the widget side is
        // where Qt's own title bar on Wayland sends its maximise button.
        const char* side = platform ? "from the platform" : "from the widget";
        QTest::addRow("maximised, %s", side)
            << Qt::WindowStates(Qt::WindowMaximized) << Qt::WindowStates() << platform;
        QTest::addRow("full screen, %s", side)
            << Qt::WindowStates(Qt::WindowFullScreen) << Qt::WindowStates() << platform;
        QTest::addRow("maximised and full screen, %s", side)
            << (Qt::WindowMaximized | Qt::WindowFullScreen) << Qt::WindowStates() << platform;
    }
}

void WindowStatesTest::largerStatesAreRefused() {
    QFETCH(Qt::WindowStates, offered);
    QFETCH(Qt::WindowStates, kept);
    QFETCH(bool, fromThePlatform);

    QWidget& window = program_->window();
    const QString title = program_->title();
    if (fromThePlatform) {
        window.windowHandle()->setWindowStates(offered);
    } else {
        window.setWindowState(offered);
    }
    verifyBack(kept);
    QCOMPARE(program_->title(), title);
    QCOMPARE(program_->label().size(),
             QSize(fixedSize_.width(), fixedSize_.height() - program_->label().y()));

    // It stays usable: a click still draws.
    program_->click();
    QVERIFY(DrawnNumber(program_->title()) > 0);
}

void WindowStatesTest::minimisingAndRestoringChangeNothing() {
    QWidget& window = program_->window();
    window.setWindowState(Qt::WindowMinimized);
    drawBehindTheQueue();  // a refusal, queued before it, has run by its draw
    QCOMPARE(window.windowState(), Qt::WindowMinimized);
    QCOMPARE(window.windowHandle()->windowStates(), Qt::WindowMinimized);
    window.setWindowState(Qt::WindowNoState);
    verifyBack(Qt::WindowNoState);

    // Minimised and maximised at once: it stays minimised, and is not maximised when the
    // manager restores it as it was.
    window.windowHandle()->setWindowStates(Qt::WindowMinimized | Qt::WindowMaximized);
    QTRY_COMPARE(window.windowHandle()->windowStates(), Qt::WindowMinimized);
    QCOMPARE(window.windowState(), Qt::WindowMinimized);
    window.windowHandle()->setWindowStates(Qt::WindowMaximized);
    verifyBack(Qt::WindowNoState);
}

// Weston's X11 window manager maximises a window by resizing it, with no state at all.
void WindowStatesTest::aSizeForcedWithoutAStateIsPutBack() {
    QWidget& window = program_->window();
    window.windowHandle()->resize(1012, 703);
    QCOMPARE(window.windowHandle()->size(), QSize(1012, 703));
    QTRY_COMPARE(window.windowHandle()->size(), fixedSize_);
    QCOMPARE(window.size(), fixedSize_);
    QCOMPARE(window.windowState(), Qt::WindowNoState);
}

void WindowStatesTest::iconComesInEverySize() {
    // The largest once the window has painted.
    QTRY_VERIFY(program_->window().windowIcon().availableSizes().contains(QSize(256, 256)));
    const QIcon icon = program_->window().windowIcon();
    for (const int side : {16, 32, 48, 64, 128, 256}) {
        const QSize size(side, side);
        QVERIFY2(icon.availableSizes().contains(size), qPrintable(QString::number(side)));
        // Its own image, not a neighbour's scaled: drawn for its size, so never blank.
        const QImage image = icon.pixmap(size).toImage();
        QCOMPARE(image.size(), size);
        QVERIFY2(image.pixelColor(side / 2, side / 2).alpha() > 0,
                 qPrintable(QString::number(side)));
    }
}

void WindowStatesTest::defaultPlatform_data() {
    QTest::addColumn<QByteArray>("requested");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<QByteArray>("sessionType");
    QTest::addColumn<QByteArray>("platform");

    const QByteArray xwayland = "xcb;wayland";
    QTest::newRow("Wayland session with Xwayland")
        << QByteArray() << QByteArray(":0") << QByteArray("wayland-0") << QByteArray("wayland")
        << xwayland;
    QTest::newRow("Wayland display alone, no session type")
        << QByteArray() << QByteArray(":1") << QByteArray("wayland-1") << QByteArray() << xwayland;
    QTest::newRow("Wayland session type alone")
        << QByteArray() << QByteArray(":0") << QByteArray() << QByteArray("wayland") << xwayland;
    QTest::newRow("Wayland without Xwayland: Qt's choice")
        << QByteArray() << QByteArray() << QByteArray("wayland-0") << QByteArray("wayland")
        << QByteArray();
    QTest::newRow("X11 session: Qt's choice")
        << QByteArray() << QByteArray(":0") << QByteArray() << QByteArray("x11") << QByteArray();
    QTest::newRow("user chose Wayland")
        << QByteArray("wayland") << QByteArray(":0") << QByteArray("wayland-0")
        << QByteArray("wayland") << QByteArray();
    QTest::newRow("user chose offscreen")
        << QByteArray("offscreen") << QByteArray(":0") << QByteArray("wayland-0")
        << QByteArray("wayland") << QByteArray();
}

void WindowStatesTest::defaultPlatform() {
    QFETCH(QByteArray, requested);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(QByteArray, sessionType);
    QFETCH(QByteArray, platform);

    QCOMPARE(DefaultPlatform(requested, display, waylandDisplay, sessionType), platform);
}

}  // namespace orvanel::widget_tests

QTEST_MAIN(orvanel::widget_tests::WindowStatesTest)
#include "window_states_test.moc"
