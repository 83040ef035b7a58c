#pragma once

#include <memory>

#include <QApplication>

#include "runtime/host.h"
#include "runtime/posix_files.h"
#include "runtime/qt/qt_form.h"

namespace orvanel::runtime::qt {

// The Qt backend. It makes the QApplication unless one exists already, as it does in a test.
class QtHost final : public Host {
public:
    QtHost(int& argc, char** argv, const FormDesign& design);
    ~QtHost() override;

    Form& Me() override { return *form_; }
    Random& Rnd() override { return generator_; }
    Files& Disk() override { return files_; }
    int Run(FormEvents& events) override;

    // Attaches the handlers, raises Load and shows the window, without entering the event loop.
    void Start(FormEvents& events);
    QtForm& Window() { return *form_; }

private:
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<QtForm> form_;
    Generator generator_;
    PosixFiles files_;
};

}  // namespace orvanel::runtime::qt
