#include "runtime/qt/qt_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "runtime/failures.h"
#include "runtime/posix/command_line.h"
#include "runtime/posix/descriptors.h"
#include "runtime/posix/standard_streams.h"
#include "runtime/qt/qt_accessibility.h"
#include "runtime/text.h"

namespace orvanel::runtime::qt {

namespace {

constexpr auto kProgramName = "orvanel";

// The descriptors the start needs beyond the three standard streams, found by starting the
// program under ever lower limits: 5 (the X connection, Qt's and GLib's wakeups, a file being
// read), 6 with a session bus, 7 with a screen reader's bus. Asked for with a margin, for the
// saved file, a message box and what another desktop loads. Short of them, Qt and GLib fail
// where a person cannot tell why: GLib aborts making its first wakeup, the platform's plugin
// does not load, or the window maps blank and waits for good.
constexpr int kDescriptorsToStart = 16;
// Fewer free than this as the start goes on, and the start fails for want of descriptors: after
// the margin above, more stay free when it fails for another reason.
constexpr int kDescriptorsToRun = 4;

void Say(std::u16string_view line) {
    const std::string bytes = ToUtf8(line) + "\n";
    std::fputs(bytes.c_str(), stderr);
    std::fflush(stderr);
}

// The line for a start short of descriptors, or empty when count can be had.
std::u16string DescriptorsFailure(int count) {
    const auto error = posix::DescriptorsShort(count);
    return error
               ? StartFailure(u"too few file descriptors to start", FromUtf8(std::strerror(*error)))
               : std::u16string();
}

// Qt's messages while the toolkit, its connection to the window system and the window are made,
// held back until they stand. When the connection cannot be had, Qt ends the process with a
// fatal message that advises reinstalling the program, and aborts; the program says in one line
// what is missing instead, and exits with status 1.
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
    return std::ranges::any_of(held, [words](const HeldMessage& message) {
        return message.category == "qt.qpa.xcb" && message.text.contains(QLatin1StringView(words));
    });
}

// What kept the window system from starting, for a person to read.
std::u16string WhyNoWindowSystem() {
    // The connection, or the platform's plugin, failed for want of descriptors.
    if (std::u16string failure = DescriptorsFailure(kDescriptorsToRun); !failure.empty()) {
        return failure;
    }
    const QByteArray platform = RequestedPlatform();
    if (platform.isEmpty() || platform == "xcb") {
        const QByteArray display = qgetenv("DISPLAY");
        if (display.isEmpty()) {
            return StartFailure(u"no display", u"DISPLAY is not set");
        }
        if (XcbSaid("could not connect to display")) {
            return StartFailure(u"cannot open display \"" + FromUtf8(display.toStdString()) +
                                u"\"");
        }
    }
    return StartFailure(u"cannot start the window system \"" +
                        FromUtf8(platform.isEmpty() ? "xcb" : platform.toStdString()) + u"\"");
}

void HoldWhileStarting(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const std::lock_guard lock(heldMutex);
    if (type == QtFatalMsg) {
        Say(WhyNoWindowSystem());
        std::_Exit(1);  // no abort, so no core file in the user's folder
    }
    held.push_back({type, context.file != nullptr ? context.file : "", context.line,
                    context.function != nullptr ? context.function : "",
                    context.category != nullptr ? context.category : "", text});
}

// Makes the QApplication, holding Qt's messages until FinishStart.
std::unique_ptr<QApplication> StartApplication(int& argc, char** argv) {
    const QByteArray platform =
        DefaultPlatform(qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"),
                        qgetenv("XDG_SESSION_TYPE"));
    if (!platform.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", platform);
    }
    FollowScreenReaders();
    handlerAfterStart = qInstallMessageHandler(HoldWhileStarting);
    return std::make_unique<QApplication>(argc, argv);
}

// Once the toolkit and the window stand, before the window shows: the start may have run short
// of descriptors after all, on a desktop that loads more than the margin allows, and the window
// would map blank and wait for good. Otherwise Qt's held messages take their usual way out.
void FinishStart() {
    if (const std::u16string failure = DescriptorsFailure(kDescriptorsToRun); !failure.empty()) {
        Say(failure);  // Qt's warnings of what it could not open are left unsaid
        std::_Exit(1);
    }
    qInstallMessageHandler(handlerAfterStart);
    const std::lock_guard lock(heldMutex);
    for (const HeldMessage& message : held) {
        const QMessageLogContext context(message.file.c_str(), message.line,
                                         message.function.c_str(), message.category.c_str());
        handlerAfterStart(message.type, context, message.text);
    }
    held.clear();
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

QtHost::QtHost(const FormDesign& design, const char* programPath)
    : programName_(programPath != nullptr ? programPath : kProgramName),
      toolkitArgv_{programName_.data(), nullptr} {
    if (QCoreApplication::instance() == nullptr) {
        app_ = StartApplication(toolkitArgc_, toolkitArgv_.data());
    }
    // The desktop entry, for a Wayland compositor to find the program's name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orvanel.Orvanel"));
    // The program ends through End alone: the window closing is one of the handlers' events.
    QApplication::setQuitOnLastWindowClosed(false);
    form_ = std::make_unique<QtForm>(design);
    if (app_ != nullptr) {
        FinishStart();
    }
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

namespace orvanel::runtime {

std::unique_ptr<Host> CreateHost(int argc, char** argv, const FormDesign& design, int& exitStatus) {
    // Before the toolkit opens anything: whatever streams the launcher left, and no display
    // needed for --help.
    posix::SettleStandardStreams();
    if (const auto status = posix::AnswerCommandLine(argc, argv)) {
        exitStatus = *status;
        return nullptr;
    }
    if (const std::u16string failure = qt::DescriptorsFailure(qt::kDescriptorsToStart);
        !failure.empty()) {
        qt::Say(failure);
        exitStatus = 1;
        return nullptr;
    }
    return std::make_unique<qt::QtHost>(design, argc > 0 ? argv[0] : nullptr);
}

}  // namespace orvanel::runtime
