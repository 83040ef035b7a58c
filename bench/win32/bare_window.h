#pragma once

// The least a Win32 program needs to show what the program shows when it opens: one top-level
// window of the program's outer size with the program's menu bar, centred on the work area, and
// a STATIC control over its client area holding the opening caption, centred with word breaks,
// in the same font and colours. No ports, no handlers. It is the start-up benchmark's baseline
// (bare_window.exe) and the floor SPIN is set against (spin_bench.exe).

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace orvanel::bench {

struct BareWindow {
    HWND frame = nullptr;
    HWND label = nullptr;  // the STATIC control
};

// The opening caption's size, which the start-up baseline shows.
inline constexpr float kOpeningPoints = 26.0f;

// Registers the class on the first call; shows the window, the label's font at the given size.
// Per-monitor DPI aware, as the program is through its manifest.
BareWindow ShowBareWindow(float fontPoints = kOpeningPoints);

}  // namespace orvanel::bench
