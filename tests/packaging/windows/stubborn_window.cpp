// A window of the program's class that does not close when asked, as a hung copy of the program
// would not: the installer's tests start it to meet an Orvanel that stays. It goes when the file
// named on its command line appears. Where it cannot stand, it ends at once with status 1, so
// that the test waiting for it says so.

#include <windows.h>

#include "runtime/win32/win32_form.h"  // the class name, which the installer looks for

namespace {

const char* stopFile = nullptr;

LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            return 0;
        case WM_TIMER:
            if (GetFileAttributesA(stopFile) != INVALID_FILE_ATTRIBUTES) {
                PostQuitMessage(0);
            }
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

}  // namespace

// WinMain's parameters are as windows.h declares them, a writable command line included.
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE /*hPrevInstance*/,
                   LPSTR lpCmdLine,  // NOLINT(readability-non-const-parameter)
                   int /*nShowCmd*/) {
    using orvanel::runtime::win32::kFormClass;
    stopFile = lpCmdLine;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = hInstance;
    windowClass.lpszClassName = kFormClass;
    if (RegisterClassW(&windowClass) == 0) {
        return 1;
    }
    const HWND hwnd = CreateWindowW(kFormClass, L"Stubborn", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                    200, 100, nullptr, nullptr, hInstance, nullptr);
    if (hwnd == nullptr || SetTimer(hwnd, 1, 100, nullptr) == 0) {
        return 1;
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    return 0;
}
