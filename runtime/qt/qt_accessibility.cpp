/*
 * Gives the news widgets their screen-reader roles and raises the event that gets a text spoken.
 * The lookup knows them by object name alone, so the constructor must set the same two constants
 * that it compares.
 */
#include "runtime/qt/qt_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace orvanel::runtime::qt {

namespace {

constexpr auto kNewsBarName = "orvanel-news-bar";
constexpr auto kNotificationName = "orvanel-news";

}  // namespace

void FollowScreenReaders() {
    // Qt's own switch for this; one a user has set stays as it is.
    if (!qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")) {
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    }
}

// A null result, also given for an object that is no widget, lets FormAccessible try its next
// lookup.
QAccessibleInterface* NewsAccessible(QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) {
        return nullptr;
    }
    if (widget->objectName() == QLatin1String(kNewsBarName)) {
        return new QAccessibleWidget(widget, QAccessible::StatusBar);
    }
    if (widget->objectName() == QLatin1String(kNotificationName)) {
        return new QAccessibleWidget(widget, QAccessible::Notification);
    }
    return nullptr;
}

NewsBar::NewsBar(QWidget& window) : QWidget(&window) {
    setObjectName(kNewsBarName);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(0, 0);  // it takes no room, and draws nothing
    // As a child it is deleted with the bar, and lies inside the status bar in the accessible
    // tree.
    notification_ = new QWidget(this);
    notification_->setObjectName(kNotificationName);
    notification_->setFocusPolicy(Qt::NoFocus);
    notification_->resize(0, 0);
}

void NewsBar::Tell(const QString& news) {
    if (!QAccessible::isActive()) {
        return;
    }
    // The name is set first, so that it is there when the event arrives. The widget's visibility
    // does not change, so a repeated text raises the event again.
    notification_->setAccessibleName(news);
    QAccessibleEvent shown(notification_, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

}  // namespace orvanel::runtime::qt
