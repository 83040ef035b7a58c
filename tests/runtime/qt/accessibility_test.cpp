// What a screen reader gets from the window through Qt's accessibility: the passage shown, and
// focused, line by line as it is on the screen; the title; and the menu commands with their names
// and access keys.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QImage>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "tests/runtime/qt/program.h"

namespace orvanel::widget_tests {

namespace {

// Asks Qt for the accessible interface of a live widget and compares its answers with what the
// program shows. The tests get the label, window or menu bar of program_ through Accessible, then
// read names, roles, states and actions from that interface. Two of them act through the
// interface's actions instead of the mouse and then look at the result on the window. Qt owns the
// interfaces it hands out, so nothing here deletes them.
QAccessibleInterface* Accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// A line of the passage as the screen reader reads it: its offsets, and the box, in the label's
// coordinates, of the characters on it that are not spaces.
struct ReadLine {
    int start;
    int end;
    QRect box;
};

// The passage's lines, read through the text interface from the first on, as a screen reader
// reviewing the window reads them.
std::vector<ReadLine> LinesRead(const QLabel& label) {
    QAccessibleTextInterface* text = Accessible(const_cast<QLabel*>(&label))->textInterface();
    std::vector<ReadLine> lines;
    for (int offset = 0; offset < text->characterCount();) {
        ReadLine line{-1, -1, {}};
        text->textAtOffset(offset, QAccessible::LineBoundary, &line.start, &line.end);
        if (line.start != offset || line.end <= offset) {
            qWarning("the line at %d reads as %d to %d", offset, line.start, line.end);
            return {};
        }
        for (int at = line.start; at < line.end; ++at) {
            if (!text->text(at, at + 1).trimmed().isEmpty()) {
                const QRect box = text->characterRect(at);
                line.box |= QRect(label.mapFromGlobal(box.topLeft()), box.size());
            }
        }
        lines.push_back(line);
        offset = line.end;
    }
    return lines;
}

// Each row of the label, as painted, that holds text: the first and last column of it.
std::map<int, std::pair<int, int>> InkRows(QLabel& label) {
    const QImage shown = label.grab().toImage();
    const QRgb background = label.palette().color(QPalette::Window).rgb();
    std::map<int, std::pair<int, int>> rows;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, y) != background) {
                auto& row = rows.try_emplace(y, x, x).first->second;
                row.second = std::max(row.second, x);
            }
        }
    }
    return rows;
}

}  // namespace

class AccessibilityTest : public ProgramTest {
    Q_OBJECT

private slots:
    void labelReadsAsThePassageShown_data();
    void labelReadsAsThePassageShown();
    void passageIsTheWindowsFocus();
    void linesAreTheLinesOnTheScreen_data();
    void linesAreTheLinesOnTheScreen();
    void blankPassageHasNoLines();
    void windowReadsAsItsTitle();
    void menuItemsHaveTheirNamesAndAccessKeys();
    void dropDownOpensWhenTheScreenReaderAsks();
    void menuItemRunsItsCommandWhenTheScreenReaderPressesIt();
};

// A row is a number of clicks followed by at most one menu command; an empty command triggers
// nothing.
void AccessibilityTest::labelReadsAsThePassageShown_data() {
    QTest::addColumn<int>("draws");
    QTest::addColumn<QString>("command");

    QTest::newRow("the opening caption") << 0 << "";
    QTest::newRow("after a draw") << 1 << "";
    QTest::newRow("after Previous") << 2 << "Pre&vious";
    QTest::newRow("after SPIN") << 0 << "SPIN";
}

void AccessibilityTest::labelReadsAsThePassageShown() {
    QFETCH(int, draws);
    QFETCH(QString, command);

    const QStringList drawn = program_->clicks(draws);
    if (!command.isEmpty()) {
        QAction* action = program_->action(command);
        QVERIFY(action != nullptr);
        action->trigger();
    }

    QLabel& label = program_->label();
    QAccessibleInterface* reader = Accessible(&label);
    QVERIFY(reader != nullptr);
    QCOMPARE(reader->role(), QAccessible::StaticText);
    const QString heard = reader->text(QAccessible::Name);
    // This ties the name to the caption in every row. The branches below tie it to a known value
    // as well, so a name and caption that are wrong in the same way still fail. The row "after a
    // draw" takes none of the branches.
    QCOMPARE(heard, program_->caption());
    if (draws == 0 && command.isEmpty()) {
        QCOMPARE(heard, QtText(OpeningCaption));
    } else if (command == "Pre&vious") {
        // Two clicks leave two captions in drawn, and Previous must bring back the one before the
        // latest, at index 0.
        QCOMPARE(heard, drawn.at(0));
    } else if (command == "SPIN") {
        // What SPIN draws cannot be known beforehand, so the number is read from the title and the
        // caption worked out from it.
        QCOMPARE(heard, CaptionOf(DrawnNumber(program_->title())));
    }
    QVERIFY(!heard.isEmpty());
}

// The screen reader finds the passage focused, and not the window, whatever the keyboard did in
// between; and the keys stay the window's.
void AccessibilityTest::passageIsTheWindowsFocus() {
    QVERIFY(QTest::qWaitForWindowActive(program_->window().windowHandle()));
    QLabel& label = program_->label();
    const auto focused = [&] {
        const QAccessible::State passage = Accessible(&label)->state();
        return label.hasFocus() && passage.focusable && passage.focused &&
               !Accessible(&program_->window())->state().focused;
    };
    QVERIFY(focused());

    const QString before = program_->title();
    program_->press(Qt::Key_N);
    QVERIFY(program_->title() != before);  // the window's key, though the label has the keyboard
    QVERIFY(focused());

    program_->press(Qt::Key_F10);
    QVERIFY(program_->window().MenuBar()->hasFocus());
    QVERIFY(!Accessible(&label)->state().focused);
    program_->press(Qt::Key_Escape);
    QVERIFY(focused());
}

// The text interface's lines are those painted: each one's characters lie where the label paints
// its text on that line, and the painted text lies on the lines. Each character is found at the
// point it is drawn, and the line after a line is the next one.
void AccessibilityTest::linesAreTheLinesOnTheScreen_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<float>("points");  // 0: the size it has
    QTest::addColumn<int>("width");     // twips; 0: the width it has
    QTest::addColumn<int>("lines");     // at least

    QString longest;
    for (int16_t number = 1; number <= PassageCount; ++number) {
        longest = std::max(longest, QtText(PassageTable(number)),
                           [](const QString& a, const QString& b) { return a.size() < b.size(); });
    }
    QTest::newRow("the opening caption") << QtText(OpeningCaption) << 0.0f << 0 << 2;
    QTest::newRow("the longest passage, at its size") << longest << 20.0f << 0 << 10;
    QTest::newRow("a narrower label") << QtText(OpeningCaption) << 0.0f << 4000 << 4;
    QTest::newRow("a tab, a carriage return and a line feed")
        << QStringLiteral("Ends\there\r\nand goes on") << 0.0f << 0 << 2;
}

void AccessibilityTest::linesAreTheLinesOnTheScreen() {
    QFETCH(QString, caption);
    QFETCH(float, points);
    QFETCH(int, width);
    QFETCH(int, lines);

    runtime::qt::QtLabel& label = program_->label();
    if (points > 0) {
        label.SetFontSize(points);
    }
    if (width > 0) {
        label.SetWidth(static_cast<int16_t>(width));
    }
    label.SetCaption(caption.toStdU16String());

    const std::vector<ReadLine> read = LinesRead(label);
    QVERIFY2(static_cast<int>(read.size()) >= lines, qPrintable(QString::number(read.size())));
    QCOMPARE(read.back().end, static_cast<int>(caption.size()));

    const std::map<int, std::pair<int, int>> ink = InkRows(label);
    constexpr int kSlack = 3;  // a glyph's ink may stand a little outside its advance
    for (const auto& [y, columns] : ink) {
        const bool onALine = std::any_of(read.begin(), read.end(), [y = y](const ReadLine& line) {
            return y >= line.box.top() && y <= line.box.bottom();
        });
        QVERIFY2(onALine, qPrintable(QStringLiteral("text painted at row %1").arg(y)));
    }
    QAccessibleTextInterface* text = Accessible(&label)->textInterface();
    for (size_t index = 0; index < read.size(); ++index) {
        const ReadLine& line = read[index];
        int left = label.width();
        int right = -1;
        for (int y = line.box.top(); y <= line.box.bottom(); ++y) {
            if (const auto row = ink.find(y); row != ink.end()) {
                left = std::min(left, row->second.first);
                right = std::max(right, row->second.second);
            }
        }
        const QString where = QStringLiteral("line %1: painted %2 to %3, read %4 to %5")
                                  .arg(index)
                                  .arg(left)
                                  .arg(right)
                                  .arg(line.box.left())
                                  .arg(line.box.right());
        QVERIFY2(std::abs(left - line.box.left()) <= kSlack, qPrintable(where));
        QVERIFY2(std::abs(right - line.box.right()) <= kSlack, qPrintable(where));

        for (int at = line.start; at < line.end; ++at) {
            const QRect box = text->characterRect(at);
            if (box.width() > 1 && !text->text(at, at + 1).trimmed().isEmpty()) {
                QCOMPARE(text->offsetAtPoint(box.center()), at);
            }
        }
        int start = -1;
        int end = -1;
        text->textAfterOffset(line.start, QAccessible::LineBoundary, &start, &end);
        const int next = index + 1 < read.size() ? read[index + 1].start : -1;  // none past the end
        QCOMPARE(start, next);
    }
}

void AccessibilityTest::blankPassageHasNoLines() {
    program_->label().SetCaption(u"");
    QAccessibleTextInterface* text = Accessible(&program_->label())->textInterface();
    QCOMPARE(text->characterCount(), 0);
    int start = 0;
    int end = 0;
    QCOMPARE(text->textAtOffset(0, QAccessible::LineBoundary, &start, &end), QString());
    QCOMPARE(std::pair(start, end), std::pair(-1, -1));
    QCOMPARE(text->characterRect(0), QRect());
}

void AccessibilityTest::windowReadsAsItsTitle() {
    QAccessibleInterface* window = Accessible(&program_->window());
    QVERIFY(window != nullptr);
    QCOMPARE(window->role(), QAccessible::Window);  // a frame to AT-SPI, not a filler
    QCOMPARE(window->text(QAccessible::Name), kOpeningTitle);

    program_->click();
    // The interface fetched before the click is asked again: the name has to follow the title, not
    // stay as first read.
    QCOMPARE(window->text(QAccessible::Name), program_->title());
    QVERIFY(DrawnNumber(window->text(QAccessible::Name)) != 0);
}

void AccessibilityTest::menuItemsHaveTheirNamesAndAccessKeys() {
    struct Item {
        QString name;
        QString accessKey;   // empty: the item has none
        QString keyBinding;  // as GTK's menus give it, which Orca reads
        QStringList dropDown;
    };
    const std::vector<Item> expected = {
        {"Exit", "Alt+x", "<Alt>x;<Alt>x;", {}},      // E&xit
        {"Previous", "Alt+v", "<Alt>v;<Alt>v;", {}},  // Pre&vious
        {"Save", "Alt+S", "<Alt>s;<Alt>s;", {}},      // &Save
        {"Display", "", "", {"Color", "BlackWhite", "WhiteBlack"}},
        {"SPIN", "", "", {}},
    };

    QAccessibleInterface* bar = Accessible(program_->window().MenuBar());
    QVERIFY(bar != nullptr);
    QCOMPARE(bar->role(), QAccessible::MenuBar);
    // Checked before the loop, since a failed QCOMPARE leaves the test and so keeps expected.at()
    // within its range.
    QCOMPARE(bar->childCount(), static_cast<int>(expected.size()));
    for (int index = 0; index < bar->childCount(); ++index) {
        const Item& item = expected.at(static_cast<size_t>(index));
        QAccessibleInterface* onBar = bar->child(index);
        QVERIFY(onBar != nullptr);
        QCOMPARE(onBar->text(QAccessible::Name), item.name);
        // A screen reader walks the tree both ways: the item is where the bar says.
        QCOMPARE(bar->indexOfChild(onBar), index);
        QCOMPARE(onBar->parent(), bar);
        QCOMPARE(onBar->text(QAccessible::Accelerator), item.accessKey);
        QAccessibleActionInterface* actions = onBar->actionInterface();
        QVERIFY(actions != nullptr);
        // An item without actions gives an empty name here instead of an index out of range, and
        // the comparison of action below then fails.
        const QString action = actions->actionNames().value(0);
        QCOMPARE(actions->keyBindingsForAction(action).join(u';'), item.keyBinding);

        // A drop-down's items are its children, named as they read; its item reads as a menu
        // that opens, and is closed until it does.
        const bool opens = !item.dropDown.isEmpty();
        QCOMPARE(onBar->role(), opens ? QAccessible::PopupMenu : QAccessible::MenuItem);
        QCOMPARE(action, opens ? QAccessibleActionInterface::showMenuAction()
                               : QAccessibleActionInterface::pressAction());
        QCOMPARE(onBar->state().expandable, opens);
        QCOMPARE(onBar->state().collapsed, opens);
        QStringList inDropDown;
        for (int inner = 0; inner < onBar->childCount(); ++inner) {
            // There are two levels: the item's child is the menu, and the menu's children are the
            // entries. An item without a drop-down must leave inDropDown empty.
            QAccessibleInterface* menu = onBar->child(inner);
            QCOMPARE(menu->parent(), onBar);
            QCOMPARE(onBar->indexOfChild(menu), inner);
            for (int entry = 0; entry < menu->childCount(); ++entry) {
                inDropDown << menu->child(entry)->text(QAccessible::Name);
            }
        }
        QCOMPARE(inDropDown, item.dropDown);
    }
}

void AccessibilityTest::dropDownOpensWhenTheScreenReaderAsks() {
    QAccessibleInterface* bar = Accessible(program_->window().MenuBar());
    // Display is the fourth item on the bar; the name check catches a change in the order.
    QAccessibleInterface* display = bar->child(3);
    QCOMPARE(display->text(QAccessible::Name), QStringLiteral("Display"));
    display->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());

    QAccessibleInterface* dropDown = display->child(0);
    // The menu need not be showing when doAction returns, so this runs events until it is, and
    // only then are the item's states read.
    QVERIFY(QTest::qWaitFor([&] { return !dropDown->state().invisible; }));
    QVERIFY(display->state().expanded);
    QVERIFY(!display->state().collapsed);
}

void AccessibilityTest::menuItemRunsItsCommandWhenTheScreenReaderPressesIt() {
    // Two draws, with the first caption noted between them, give Previous something to go back to.
    program_->click();
    const QString first = program_->caption();
    program_->click();

    QAccessibleInterface* bar = Accessible(program_->window().MenuBar());
    QAccessibleInterface* previous = bar->child(1);
    QCOMPARE(previous->text(QAccessible::Name), QStringLiteral("Previous"));
    QAccessibleActionInterface* actions = previous->actionInterface();
    QVERIFY(actions != nullptr);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());

    // There is no wait after doAction, so the command has to run within that call.
    QCOMPARE(program_->caption(), first);
    QCOMPARE(Accessible(&program_->label())->text(QAccessible::Name), first);
}

}  // namespace orvanel::widget_tests

QTEST_MAIN(orvanel::widget_tests::AccessibilityTest)
#include "accessibility_test.moc"
