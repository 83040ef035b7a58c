#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "runtime/host.h"
#include "runtime/random.h"
#include "runtime/win32/win32_files.h"
#include "runtime/win32/win32_form.h"

namespace orvanel::runtime::win32 {

// The Win32 backend: the window, the generator and the files, on the thread that makes it. The
// program takes no command line.
class Win32Host final : public Host {
public:
    // Throws Win32Failure when the window cannot be made.
    explicit Win32Host(const FormDesign& design);
    ~Win32Host() override;

    Form& Me() override { return form_; }
    Random& RandomSource() override { return generator_; }
    Files& FileSystem() override { return files_; }
    int Run(FormEvents& events) override;

    // Attaches the handlers, raises Load and shows the window, without entering the loop.
    void Start(FormEvents& events);
    Win32Form& Window() { return form_; }

private:
    Win32Form form_;
    Generator generator_;
    Win32Files files_;
};

// The host, or null with exitStatus set when the window cannot be made; then the failure, in
// the words the user reads, has gone to `say`. CreateHost says it in a message box: a program
// started from the desktop has no terminal.
std::unique_ptr<Host> MakeHost(const FormDesign& design, int& exitStatus,
                               const std::function<void(std::u16string_view)>& say);

}  // namespace orvanel::runtime::win32
