#include "runtime/win32/win32_window_size.h"

#include <algorithm>

#include <dwmapi.h>

#include "runtime/win32/win32_form.h"

namespace orvanel::runtime::win32 {

void Win32WindowSize::Set(double widthTwips, double heightTwips) {
    widthTwips_ = widthTwips;
    heightTwips_ = heightTwips;
    Apply();
}

void Win32WindowSize::SetWidth(double twips) {
    Set(twips, heightTwips_);
}

void Win32WindowSize::SetHeight(double twips) {
    Set(widthTwips_, twips);
}

void Win32WindowSize::Apply() const {
    const SIZE size = WindowSize();
    SetWindowPos(form_.Handle(), nullptr, 0, 0, size.cx, size.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// On Windows 10 and 11 a frame has invisible borders around it, which GetWindowRect includes;
// DWM's extended frame bounds leave them out, in physical pixels like the window's own as the
// process is per-monitor aware (GetWindowRect, DWMWA_EXTENDED_FRAME_BOUNDS). Where DWM gives
// none, as under Wine, the two are the same.
RECT Win32WindowSize::VisibleFrame() const {
    RECT outer{};
    GetWindowRect(form_.Handle(), &outer);
    RECT visible{};
    if (SUCCEEDED(DwmGetWindowAttribute(form_.Handle(), DWMWA_EXTENDED_FRAME_BOUNDS, &visible,
                                        sizeof visible)) &&
        visible.right > visible.left && visible.bottom > visible.top) {
        return visible;
    }
    return outer;
}

SIZE Win32WindowSize::InvisibleBorders() const {
    RECT outer{};
    GetWindowRect(form_.Handle(), &outer);
    const RECT visible = VisibleFrame();
    return {std::max<LONG>(0, (outer.right - outer.left) - (visible.right - visible.left)),
            std::max<LONG>(0, (outer.bottom - outer.top) - (visible.bottom - visible.top))};
}

SIZE Win32WindowSize::WindowSize() const {
    const SIZE borders = InvisibleBorders();
    return {std::max(1, form_.ToPixels(widthTwips_)) + borders.cx,
            std::max(1, form_.ToPixels(heightTwips_)) + borders.cy};
}

// Leaving out the maximise box only greys it: another program's SC_MAXIMIZE or
// ShowWindow(SW_SHOWMAXIMIZED), and the start-up show state, would still zoom the window. The
// command is refused, a zoom that comes anyway keeps the size and place and is turned back into
// the normal state.
std::optional<LRESULT> Win32WindowSize::Message(UINT message, WPARAM wParam, LPARAM lParam) const {
    switch (message) {
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_MAXIMIZE) {
                return 0;
            }
            break;
        case WM_GETMINMAXINFO:
            if (widthTwips_ > 0 && heightTwips_ > 0) {
                Hold(*reinterpret_cast<MINMAXINFO*>(lParam));
                return 0;
            }
            break;
        case WM_SIZE:
            if (wParam == SIZE_MAXIMIZED) {
                ShowWindow(form_.Handle(), SW_RESTORE);
                return 0;
            }
            break;
        default:
            break;
    }
    return std::nullopt;
}

// Within the system's own largest size, which it fills in before asking: a window wider than
// the screen is held at the screen's width, as Windows caps it.
void Win32WindowSize::Hold(MINMAXINFO& limits) const {
    const SIZE wanted = WindowSize();
    const POINT size{std::min(wanted.cx, limits.ptMaxTrackSize.x),
                     std::min(wanted.cy, limits.ptMaxTrackSize.y)};
    limits.ptMaxSize = size;
    limits.ptMinTrackSize = size;
    limits.ptMaxTrackSize = size;
    RECT outer{};
    GetWindowRect(form_.Handle(), &outer);
    limits.ptMaxPosition = {outer.left, outer.top};
}

}  // namespace orvanel::runtime::win32
