#pragma once

// The form's menu bar, built from the design: its items and drop-downs, what a screen reader
// reads of them, the style that marks the current item, and the items' access letters.

#include <QChar>
#include <QFont>

#include "runtime/form.h"

class QAccessibleInterface;
class QAction;
class QMenuBar;
class QObject;

namespace orvanel::runtime::qt {

class QtForm;

class QtMenus final {
public:
    // The bar at the top of the form; a command chosen raises Menu_Click with its id.
    QtMenus(QtForm& form, const FormDesign& design);

    QMenuBar& Bar() const { return *bar_; }
    int Height() const { return height_; }

    // The item on the bar whose access letter is this key's, or nullptr for none.
    QAction* ItemWithAccessLetter(int key) const;

private:
    QMenuBar* bar_ = nullptr;  // the form's child
    int height_ = 0;
};

// The accessible object of the menu bar or of one of its items, or nullptr for anything else.
// Qt reads an item that opens a drop-down as one more command; this one reads as a menu, with
// its access key in the form GTK's menus give it, which Orca reads.
QAccessibleInterface* MenuAccessible(QObject* object);

// The letter an action's "&" marks, or a null QChar for none.
QChar AccessLetterOf(const QAction& action);

// The menu bar's font: the desktop's own where it gives a proportional face, and otherwise a
// proportional sans-serif family of the same size and weight. Without a desktop Qt asks for
// "Sans Serif", which fontconfig may match with a monospace face.
QFont MenuBarFont(const QFont& desktopFont);

}  // namespace orvanel::runtime::qt
