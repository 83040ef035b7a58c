#pragma once

#include <QChar>
#include <QFont>

class QAccessibleInterface;
class QAction;
class QObject;

namespace orvanel::runtime::qt {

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
