// What a screen reader gets from the window through Qt's accessibility: the passage shown, the
// title, and the menu commands with their names and access keys.

#include <QAccessible>
#include <QAccessibleActionInterface>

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

}  // namespace

class AccessibilityTest : public ProgramTest {
    Q_OBJECT

private slots:
    void labelReadsAsThePassageShown_data();
    void labelReadsAsThePassageShown();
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
