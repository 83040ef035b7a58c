#include "runtime/win32/win32_host.h"

#include "runtime/text.h"
#include "runtime/win32/win32_failure.h"

namespace orvanel::runtime {

namespace {

void ShowStartFailure(std::u16string_view text) {
    MessageBoxW(nullptr, ToWide(text).c_str(), L"Orvanel", MB_OK | MB_ICONERROR);
}

}  // namespace

std::unique_ptr<Host> CreateHost(int /*argc*/, char** /*argv*/, const FormDesign& design,
                                 int& exitStatus) {
    return win32::MakeHost(design, exitStatus, ShowStartFailure);
}

}  // namespace orvanel::runtime

namespace orvanel::runtime::win32 {

std::unique_ptr<Host> MakeHost(const FormDesign& design, int& exitStatus,
                               const std::function<void(std::u16string_view)>& say) {
    try {
        return std::make_unique<Win32Host>(design);
    } catch (const Win32Failure& failure) {
        say(StartFailureText(failure));
        exitStatus = 1;
        return nullptr;
    }
}

Win32Host::Win32Host(const FormDesign& design) : form_(design) {}

Win32Host::~Win32Host() = default;

void Win32Host::Start(FormEvents& events) {
    form_.Attach(events);
    form_.LoadAndShow();
}

int Win32Host::Run(FormEvents& events) {
    Start(events);
    // TranslateMessage makes the WM_SYSCHAR through which Alt and a letter opens the menu.
    MSG message;
    while (!form_.HasEnded() && GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

}  // namespace orvanel::runtime::win32
