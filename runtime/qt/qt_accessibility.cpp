#include "runtime/qt/qt_accessibility.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QWidget>

namespace orvanel::runtime::qt {

namespace {

// The names Qt's accessibility gives its connection and its objects on the bus.
constexpr auto kQtConnection = "a11y";
constexpr auto kObjectPathPrefix = "/org/a11y/atspi/accessible/";
constexpr auto kApplicationPath = "/org/a11y/atspi/accessible/root";

void SendDescriptionChange(const QDBusConnection& bus, const QString& path,
                           const QString& description) {
    QDBusMessage change = QDBusMessage::createSignal(
        path, QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("PropertyChange"));
    QDBusArgument application;  // the application the object is in, as Qt names it
    application.beginStructure();
    application << bus.baseService() << QDBusObjectPath(QLatin1String(kApplicationPath));
    application.endStructure();
    change << QStringLiteral("accessible-description") << 0 << 0
           << QVariant::fromValue(QDBusVariant(description)) << QVariant::fromValue(application);
    bus.send(change);
}

}  // namespace

void FollowScreenReaders() {
    // Qt's own switch for this; one a user has set stays as it is.
    if (!qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")) {
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    }
}

void TellOf(QWidget& focus, const QString& news) {
    if (!QAccessible::isActive()) {
        return;
    }
    const QDBusConnection bus{QString::fromLatin1(kQtConnection)};
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&focus);
    if (!bus.isConnected() || accessible == nullptr) {
        return;  // no screen reader's bus yet: none to tell
    }
    const QString path =
        QLatin1String(kObjectPathPrefix) + QString::number(QAccessible::uniqueId(accessible));
    SendDescriptionChange(bus, path, news);
    SendDescriptionChange(bus, path, accessible->text(QAccessible::Description));
}

}  // namespace orvanel::runtime::qt
