#pragma once

// The real window, built as main() builds it, for tests that drive it like a user. The
// QApplication is the test's own, so the host makes none.

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QObject>
#include <QRegularExpression>
#include <QTest>
#include <QWindow>

#include <memory>

#include "app/form1.h"
#include "passages/passage_table.h"
#include "runtime/qt/qt_convert.h"
#include "runtime/qt/qt_host.h"

namespace orvanel::widget_tests {

struct Program {
    runtime::qt::QtHost host{Form1::Design()};
    Form1 form1{host.Me(), host.RandomSource(), host.FileSystem()};

    Program() { host.Start(form1); }

    runtime::qt::QtForm& window() { return host.Window(); }
    runtime::qt::QtLabel& label() { return host.Window().Label1(); }
    QString title() { return window().windowTitle(); }
    QString caption() { return label().text(); }

    // A menu command by its caption, on the bar or in a drop-down.
    QAction* action(const QString& caption) {
        for (QAction* onBar : window().MenuBar()->actions()) {
            if (onBar->text() == caption) {
                return onBar;
            }
            if (onBar->menu() != nullptr) {
                for (QAction* inMenu : onBar->menu()->actions()) {
                    if (inMenu->text() == caption) {
                        return inMenu;
                    }
                }
            }
        }
        return nullptr;
    }

    void click() { QTest::mouseClick(&label(), Qt::LeftButton); }

    // So many clicks, and the caption each one drew.
    QStringList clicks(int count) {
        QStringList drawn;
        for (int draw = 0; draw < count; ++draw) {
            click();
            drawn << caption();
        }
        return drawn;
    }

    // A click on the label through the event queue, behind whatever waits there already.
    void postClick() {
        const QPointF inside(label().width() / 2.0, label().height() / 2.0);
        const QPointF onScreen = label().mapToGlobal(inside);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QCoreApplication::postEvent(
                &label(),
                new QMouseEvent(type, inside, onScreen, Qt::LeftButton,
                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                Qt::NoModifier));
        }
    }

    // A key as the window system delivers it: to the window, through focus handling and
    // shortcuts.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(window().windowHandle(), key, modifiers);
    }

    // A click on a command of the menu bar itself, by its caption.
    void clickOnMenuBar(const QString& caption) {
        QMenuBar* menuBar = window().MenuBar();
        QAction* onBar = action(caption);
        QVERIFY2(onBar != nullptr, qPrintable(caption));
        QTest::mouseClick(menuBar, Qt::LeftButton, {}, menuBar->actionGeometry(onBar).center());
    }
};

// A test class whose every test function gets a program of its own, started afresh.
class ProgramTest : public QObject {
    Q_OBJECT

protected slots:
    void init() { program_ = std::make_unique<Program>(); }
    void cleanup() { program_.reset(); }

protected:  // NOLINT(readability-redundant-access-specifiers): "slots" expands to nothing
    std::unique_ptr<Program> program_;
};

inline QString QtText(std::u16string_view text) {
    return runtime::qt::ToQString(text);
}

// The caption a draw of this number shows.
inline QString CaptionOf(int number) {
    return QtText(number > PassageCount ? FallbackCaption
                                        : PassageTable(static_cast<int16_t>(number)));
}

inline const QString kOpeningTitle = QString(29, u' ') + QStringLiteral("Orvanel");

// The title after a draw; the number is captured.
inline const QRegularExpression kDrawnTitle(
    QStringLiteral("^Orvanel  Quo\u2020e   #([1-9][0-9]{0,2})$"));

// The number a drawn title names, or 0 when it names none.
inline int DrawnNumber(const QString& title) {
    const QRegularExpressionMatch match = kDrawnTitle.match(title);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

}  // namespace orvanel::widget_tests
