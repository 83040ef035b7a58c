#pragma once

// What a screen reader hears from the window beyond what Qt tells it by itself.
//
// Qt 6.4 looks at the accessibility bus's screen-reader flag once, as the program starts: a
// screen reader started later would never find the program. So the program joins the bus
// whenever it is there, and Qt sends its events only to those that ask for them.
//
// Orca drops name changes of labels, and Qt 6.4 sends a name change with the object in place of
// its text: neither speaks a changed passage. Orca speaks a notification as it shows, and a
// notification in a status bar without its role's name: so the news goes out as one, from a
// status bar that takes no room in the window.

#include <QWidget>

class QAccessibleInterface;

namespace orvanel::runtime::qt {

// Before the QApplication is made.
void FollowScreenReaders();

// The accessible object of the program's own widgets below, or nullptr for any other.
QAccessibleInterface* NewsAccessible(QObject* object);

class NewsBar final : public QWidget {
public:
    explicit NewsBar(QWidget& window);

    // Said once by a screen reader that runs; nothing when none does.
    void Tell(const QString& news);

private:
    QWidget* notification_ = nullptr;
};

}  // namespace orvanel::runtime::qt
