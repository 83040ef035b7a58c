#pragma once

// The menu bar, built from the design: its drop-downs and commands, the ids their WM_COMMAND
// carries, and the access letters Alt opens them with. The bar is owned here until a window
// takes it; from then on it goes with the window.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>
#include <string>

#include "runtime/form.h"
#include "runtime/win32/win32_handles.h"

namespace orvanel::runtime::win32 {

class Win32Menus {
public:
    // Throws Win32Failure when the system makes no menu.
    explicit Win32Menus(const FormDesign& design);

    HMENU Bar() const { return bar_; }
    // For CreateWindowExW, once it has made the window: the window destroys the bar with it.
    void GivenToWindow() { static_cast<void>(owned_.release()); }

    // The id a menu item's WM_COMMAND carries, and the item a WM_COMMAND names, if any.
    static WORD CommandId(int menuId) { return static_cast<WORD>(kFirstCommand + menuId); }
    static std::optional<int> CommandOf(WPARAM wParam, LPARAM lParam);

    // Alt with one of the bar's access letters belongs to the bar: as a key (its virtual-key
    // code) and as the character it makes.
    bool IsAccessKey(WPARAM virtualKey) const;
    bool IsAccessChar(WPARAM character) const;

private:
    static constexpr int kFirstCommand = 100;

    unique_hmenu owned_;
    HMENU bar_ = nullptr;
    std::wstring accessKeys_;  // upper case
};

}  // namespace orvanel::runtime::win32
