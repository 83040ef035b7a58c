#include "runtime/win32/win32_host.h"

namespace orvanel::runtime {

std::unique_ptr<Host> CreateHost(int& /*argc*/, char** /*argv*/, const FormDesign& design) {
    return std::make_unique<win32::Win32Host>(design);
}

}  // namespace orvanel::runtime

namespace orvanel::runtime::win32 {

Win32Host::Win32Host(const FormDesign& design) : form_(std::make_unique<Win32Form>(design)) {}

Win32Host::~Win32Host() = default;

void Win32Host::Start(FormEvents& events) {
    form_->Attach(events);
    form_->LoadAndShow();
}

int Win32Host::Run(FormEvents& events) {
    if (form_->Handle() == nullptr) {
        return 1;  // no window could be made: nothing to run
    }
    Start(events);
    // TranslateMessage makes the WM_SYSCHAR through which Alt and a letter opens the menu.
    MSG message;
    while (!form_->HasEnded() && GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

}  // namespace orvanel::runtime::win32
