// The menu bar's font: the desktop's where it has one, and a proportional sans-serif otherwise,
// on the machine's fonts and on one whose only fonts are fonts-liberation's (FONTCONFIG_FILE).

#include <QFontDatabase>
#include <QFontInfo>

#include <memory>

#include "tests/runtime/qt/program.h"

namespace orvanel::widget_tests {

class MenuFontTest : public QObject {
    Q_OBJECT

private slots:
    void menuBarIsAProportionalFace();
    void desktopFontIsKept_data();
    void desktopFontIsKept();
    void monospaceGivesAProportionalSansSerif_data();
    void monospaceGivesAProportionalSansSerif();
};

bool IsMonospace(const QFont& font) {
    const QFontInfo info(font);
    return info.fixedPitch() || info.family().contains("Mono", Qt::CaseInsensitive);
}

void MenuFontTest::menuBarIsAProportionalFace() {
    QVERIFY2(QFontDatabase::families().contains("Liberation Sans"),
             "fonts-liberation is not installed");
    Program program;
    const QFont font = program.window().MenuBar()->font();
    QVERIFY2(!IsMonospace(font), qPrintable(QFontInfo(font).family()));
    QCOMPARE(font.pointSizeF(), QApplication::font(program.window().MenuBar()).pointSizeF());
    QVERIFY(!font.bold());
}

void MenuFontTest::desktopFontIsKept_data() {
    QTest::addColumn<QString>("family");

    QTest::newRow("sans-serif") << "Liberation Sans";
    QTest::newRow("serif") << "Liberation Serif";
    QTest::newRow("narrow") << "Liberation Sans Narrow";
}

void MenuFontTest::desktopFontIsKept() {
    QFETCH(QString, family);
    QFont desktop(family, 11);
    desktop.setItalic(true);
    QCOMPARE(runtime::qt::MenuBarFont(desktop), desktop);
}

// Without a desktop Qt asks for "Sans Serif" at 9 points; a monospace desktop font is replaced
// too, as a menu in a fixed-pitch face is what this prevents.
void MenuFontTest::monospaceGivesAProportionalSansSerif_data() {
    QTest::addColumn<QString>("family");

    QTest::newRow("Qt's name without a desktop") << "Sans Serif";
    QTest::newRow("a monospace family") << "Liberation Mono";
}

void MenuFontTest::monospaceGivesAProportionalSansSerif() {
    QFETCH(QString, family);
    QFont placeholder(family, 9);
    placeholder.setWeight(QFont::Medium);
    const QFont font = runtime::qt::MenuBarFont(placeholder);
    QVERIFY2(!IsMonospace(font), qPrintable(QFontInfo(font).family()));
    QCOMPARE(font.pointSize(), 9);
    QCOMPARE(font.weight(), QFont::Medium);
}

}  // namespace orvanel::widget_tests

QTEST_MAIN(orvanel::widget_tests::MenuFontTest)
#include "menu_font_test.moc"
