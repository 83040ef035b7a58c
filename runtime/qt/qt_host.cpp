#include "runtime/qt/qt_host.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "runtime/qt/qt_accessibility.h"

namespace orvanel::runtime {

std::unique_ptr<Host> CreateHost(int& argc, char** argv, const FormDesign& design) {
    return std::make_unique<qt::QtHost>(argc, argv, design);
}

}  // namespace orvanel::runtime

namespace orvanel::runtime::qt {

namespace {

constexpr auto kProgramName = "orvanel";

// Qt's messages while it connects to the window system, held back until it has. When it cannot,
// Qt ends the process with a fatal message that advises reinstalling the program, and aborts;
// the program says in one line what is missing instead, and exits with status 1.
struct HeldMessage {
    QtMsgType type;
    std::string file;
    int line;
    std::string function;
    std::string category;
    QString text;
};

std::mutex heldMutex;
std::vector<HeldMessage> held;
QtMessageHandler handlerAfterStart = nullptr;

// The first entry of QT_QPA_PLATFORM without its options, or empty for Qt's default.
QByteArray RequestedPlatform() {
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    for (const char separator : {';', ':'}) {
        if (const auto at = platform.indexOf(separator); at >= 0) {
            platform.truncate(at);
        }
    }
    return platform;
}

bool XcbSaid(const char* words) {
    for (const HeldMessage& message : held) {
        if (message.category == "qt.qpa.xcb" && message.text.contains(QLatin1StringView(words))) {
            return true;
        }
    }
    return false;
}

// What kept the window system from starting, for a person to read.
QByteArray StartFailure() {
    const QByteArray platform = RequestedPlatform();
    if (platform.isEmpty() || platform == "xcb") {
        const QByteArray display = qgetenv("DISPLAY");
        if (display.isEmpty()) {
            return "no display: DISPLAY is not set";
        }
        if (XcbSaid("could not connect to display")) {
            return "cannot open display \"" + display + "\"";
        }
    }
    return "cannot start the window system \"" + (platform.isEmpty() ? "xcb" : platform) + "\"";
}

void HoldWhileStarting(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const std::lock_guard lock(heldMutex);
    if (type == QtFatalMsg) {
        const QByteArray line = kProgramName + QByteArray(": ") + StartFailure() + "\n";
        std::fputs(line.constData(), stderr);
        std::fflush(stderr);
        std::_Exit(1);  // no abort, so no core file in the user's folder
    }
    held.push_back({type, context.file != nullptr ? context.file : "", context.line,
                    context.function != nullptr ? context.function : "",
                    context.category != nullptr ? context.category : "", text});
}

// Makes the QApplication; gives Qt's held messages their usual way out once it stands.
std::unique_ptr<QApplication> StartApplication(int& argc, char** argv) {
    const QByteArray platform =
        DefaultPlatform(qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"),
                        qgetenv("XDG_SESSION_TYPE"));
    if (!platform.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", platform);
    }
    FollowScreenReaders();
    handlerAfterStart = qInstallMessageHandler(HoldWhileStarting);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(handlerAfterStart);

    const std::lock_guard lock(heldMutex);
    for (const HeldMessage& message : held) {
        const QMessageLogContext context(message.file.c_str(), message.line,
                                         message.function.c_str(), message.category.c_str());
        handlerAfterStart(message.type, context, message.text);
    }
    held.clear();
    return app;
}

}  // namespace

QByteArray DefaultPlatform(const QByteArray& requested, const QByteArray& display,
                           const QByteArray& waylandDisplay, const QByteArray& sessionType) {
    const bool wayland = !waylandDisplay.isEmpty() || sessionType == "wayland";
    if (!requested.isEmpty() || display.isEmpty() || !wayland) {
        return {};
    }
    return "xcb;wayland";  // Qt tries them in turn
}

QtHost::QtHost(int& /*argc*/, char** argv, const FormDesign& design)
    : programName_(argv != nullptr && argv[0] != nullptr ? argv[0] : kProgramName),
      toolkitArgv_{programName_.data(), nullptr} {
    if (QCoreApplication::instance() == nullptr) {
        app_ = StartApplication(toolkitArgc_, toolkitArgv_.data());
    }
    // The desktop entry, for a Wayland compositor to find the program's name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orvanel.Orvanel"));
    // The program ends through End alone: the window closing is one of the handlers' events.
    QApplication::setQuitOnLastWindowClosed(false);
    form_ = std::make_unique<QtForm>(design);
}

QtHost::~QtHost() = default;

void QtHost::Start(FormEvents& events) {
    form_->Attach(events);
    form_->LoadAndShow();
}

int QtHost::Run(FormEvents& events) {
    Start(events);
    if (form_->HasEnded()) {
        return 0;
    }
    const int status = QApplication::exec();
    if (NativeWayland()) {
        // Qt 6.4's Wayland client can hang for good as it takes its connection down, its
        // display waiting on an event thread that waits on the compositor. Nothing is left to
        // do by then, as every save has closed its file: so the program leaves without it.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace orvanel::runtime::qt
