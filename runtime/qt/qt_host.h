#pragma once

#include <array>
#include <memory>
#include <string>

#include <QApplication>

#include "runtime/host.h"
#include "runtime/posix/posix_files.h"
#include "runtime/qt/qt_form.h"

namespace orvanel::runtime::qt {

// The platform Qt is to start on when the user has chosen none (QT_QPA_PLATFORM unset or
// empty), from the session's DISPLAY, WAYLAND_DISPLAY and XDG_SESSION_TYPE; empty for Qt's
// own choice. A Wayland session with Xwayland runs the window through Xwayland, where the
// window manager centres it, frames it without a maximise button and sounds the beep, none of
// which a Wayland client can ask for; native Wayland stays the fallback.
QByteArray DefaultPlatform(const QByteArray& requested, const QByteArray& display,
                           const QByteArray& waylandDisplay, const QByteArray& sessionType);

// The Qt backend. It makes the QApplication unless one exists already, as it does in a test.
//
// The program takes no command line, so Qt is handed the program's name alone: its own options
// (-qwindowtitle, -reverse, -platform and the like) would otherwise change the window. The
// environment variables Qt documents keep working. Without a display, or short of descriptors
// as the start goes on, the program ends with one line on standard error and status 1.
class QtHost final : public Host {
public:
    // programPath is argv[0], which names the program to the window system; null for its name.
    explicit QtHost(const FormDesign& design, const char* programPath = nullptr);
    ~QtHost() override;

    Form& Me() override { return *form_; }
    Random& RandomSource() override { return generator_; }
    Files& FileSystem() override { return files_; }
    int Run(FormEvents& events) override;

    // Attaches the handlers, raises Load and shows the window, without entering the event loop.
    void Start(FormEvents& events);
    QtForm& Window() { return *form_; }

private:
    // The command line Qt gets. The QApplication keeps a reference to the count and the
    // array for its whole life, so they are members declared before it.
    std::string programName_;
    int toolkitArgc_ = 1;
    std::array<char*, 2> toolkitArgv_{};

    std::unique_ptr<QApplication> app_;
    std::unique_ptr<QtForm> form_;
    Generator generator_;
    PosixFiles files_;
};

}  // namespace orvanel::runtime::qt
