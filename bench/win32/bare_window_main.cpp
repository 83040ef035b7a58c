// The start-up benchmark's baseline: the bare window, then its message loop until it is closed.

#include "bench/win32/bare_window.h"

int main() {
    orvanel::bench::ShowBareWindow();
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
