#pragma once

// The real window, built as main() builds it, for tests that drive it like a user. The
// QApplication is the test's own, so the host makes none.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTest>

#include "app/form1.h"
#include "passages/passage_table.h"
#include "runtime/qt/qt_host.h"

namespace orvanel::widget_tests {

struct Program {
    int argc = 0;
    runtime::qt::QtHost host{argc, nullptr, Form1::Design()};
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
};

inline QString QtText(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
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
