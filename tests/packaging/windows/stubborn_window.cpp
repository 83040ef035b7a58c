// A window of the program's class that does not close when asked, as a hung copy of the program
// would not: the installer's tests start it to meet an Orvanel that stays. It goes when the file
// named on its command line appears.

#include <windows.h>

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

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    stopFile = commandLine;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"OrvanelForm";
    RegisterClassW(&windowClass);
    const HWND hwnd = CreateWindowW(L"OrvanelForm", L"Stubborn", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                    0, 0, 200, 100, nullptr, nullptr, instance, nullptr);
    SetTimer(hwnd, 1, 100, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    return 0;
}
