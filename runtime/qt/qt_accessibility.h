#pragma once

// What a screen reader hears from the window beyond what Qt tells it by itself.
//
// Qt 6.4 looks at the accessibility bus's screen-reader flag once, as the program starts: a
// screen reader started later would never find the program. So the program joins the bus
// whenever it is there, and Qt sends its events only to those that ask for them.
//
// News goes out from the object a screen reader has in focus, the passage, as a change of its
// description, which Orca speaks for its focus whatever the object's role: nothing is shown, and
// no object stands in the window for it. Qt 6.4 sends such a change with the object where the new
// text belongs, which no reader can speak; so the program sends the change itself, text and all,
// on Qt's own connection to the accessibility bus, by whose name a reader knows Qt's objects.
// The description is then told back as it is, empty, for the readers that keep what they hear.

#include <QString>

class QWidget;

namespace orvanel::runtime::qt {

// Before the QApplication is made.
void FollowScreenReaders();

// Said once by a screen reader that follows focus, the widget with the keyboard; nothing when
// none runs.
void TellOf(QWidget& focus, const QString& news);

}  // namespace orvanel::runtime::qt
