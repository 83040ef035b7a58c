#pragma once

#include <memory>

#include "runtime/host.h"
#include "runtime/win32/win32_files.h"
#include "runtime/win32/win32_form.h"

namespace orvanel::runtime::win32 {

// The Win32 backend: the window, the generator and the files, on the thread that makes it.
class Win32Host final : public Host {
public:
    explicit Win32Host(const FormDesign& design);
    ~Win32Host() override;

    Form& Me() override { return *form_; }
    Random& RandomSource() override { return generator_; }
    Files& FileSystem() override { return files_; }
    int Run(FormEvents& events) override;

    // Attaches the handlers, raises Load and shows the window, without entering the loop.
    void Start(FormEvents& events);
    Win32Form& Window() { return *form_; }

private:
    std::unique_ptr<Win32Form> form_;
    Generator generator_;
    Win32Files files_;
};

}  // namespace orvanel::runtime::win32
