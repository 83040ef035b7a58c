#pragma once

// The real Win32 window, built as main() builds it, driven in this process by the messages the
// system would send it. Every handler call goes through a recorder, so a test can see what the
// backend raised and with which arguments.

#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/form1.h"
#include "passages/passage_table.h"
#include "runtime/text.h"
#include "runtime/win32/win32_handles.h"
#include "runtime/win32/win32_host.h"

namespace orvanel::win32_tests {

using runtime::win32::Win32Form;
using runtime::win32::Win32Menus;

inline std::u16string TextOf(HWND hwnd) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return runtime::FromWide(text);
}

// The quits End has posted, as the message loop would have taken them.
inline std::vector<MSG>& Quits() {
    static std::vector<MSG> quits;
    return quits;
}

// Dispatches whatever is waiting, as the message loop would; a quit goes to Quits().
inline void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            Quits().push_back(message);
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Holds modifier keys down in this thread's key state while it lives, as GetKeyState sees them.
class HeldKeys {
public:
    explicit HeldKeys(const std::vector<int>& keys) {
        GetKeyboardState(saved_);
        BYTE held[256];
        std::copy(std::begin(saved_), std::end(saved_), held);
        for (int key : keys) {
            held[key] = 0x80;
            if (key == VK_SHIFT) {
                held[VK_LSHIFT] = 0x80;
            } else if (key == VK_CONTROL) {
                held[VK_LCONTROL] = 0x80;
            } else if (key == VK_MENU) {
                held[VK_LMENU] = 0x80;
            }
        }
        SetKeyboardState(held);
    }
    ~HeldKeys() { SetKeyboardState(saved_); }
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

private:
    BYTE saved_[256];
};

struct KeyDown {
    int16_t keyCode;
    int16_t shift;
    friend bool operator==(const KeyDown&, const KeyDown&) = default;
};

// Passes every event on to the program's handlers and keeps a note of it. With cancelUnload set
// it answers Form_Unload with Cancel itself, as a program that refuses to close would.
class Recorder final : public runtime::FormEvents {
public:
    explicit Recorder(Form1& form1) : form1_(form1) {}

    std::vector<KeyDown> keys;
    std::vector<int> menuClicks;
    int clicks = 0;
    int unloads = 0;
    int deactivates = 0;
    bool cancelUnload = false;

    void Form_Load() override { form1_.Form_Load(); }
    void Label1_Click() override {
        ++clicks;
        form1_.Label1_Click();
    }
    void Form_KeyDown(int16_t& KeyCode, int16_t Shift) override {
        keys.push_back({KeyCode, Shift});
        form1_.Form_KeyDown(KeyCode, Shift);
    }
    void Menu_Click(int id) override {
        menuClicks.push_back(id);
        form1_.Menu_Click(id);
    }
    void Form_Deactivate() override {
        ++deactivates;
        form1_.Form_Deactivate();
    }
    void Form_Terminate() override { form1_.Form_Terminate(); }
    void Form_Unload(int16_t& Cancel) override {
        ++unloads;
        if (cancelUnload) {
            Cancel = -1;
            return;
        }
        form1_.Form_Unload(Cancel);
    }

private:
    Form1& form1_;
};

struct Program {
    runtime::win32::Win32Host host{Form1::Design()};
    Form1 form1{host.Me(), host.RandomSource(), host.FileSystem()};
    Recorder events{form1};

    explicit Program(bool cancelUnload = false) {
        events.cancelUnload = cancelUnload;
        Pump();
        Quits().clear();
        host.Start(events);
        Pump();
    }
    ~Program() { Pump(); }

    Win32Form& window() { return host.Window(); }
    HWND hwnd() { return window().Handle(); }
    HWND label() { return window().Label1().Handle(); }
    // Where the system delivers keys: the window with the keyboard focus, the label.
    HWND focus() {
        const HWND focused = GetFocus();
        return focused != nullptr ? focused : hwnd();
    }
    std::u16string title() { return TextOf(hwnd()); }
    std::u16string caption() { return TextOf(label()); }
    const WindowState& state() { return form1.State(); }

    RECT labelClient() {
        RECT client;
        GetClientRect(label(), &client);
        return client;
    }

    // A left press and release at a point of the label, in its own coordinates.
    void Click(POINT down, POINT up) {
        SendMessageW(label(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(down.x, down.y));
        SendMessageW(label(), WM_LBUTTONUP, 0, MAKELPARAM(up.x, up.y));
    }
    void Click() {
        const RECT client = labelClient();
        const POINT centre{client.right / 2, client.bottom / 2};
        Click(centre, centre);
    }

    // A key as the system delivers it: posted to the focus, then translated and dispatched.
    void Key(WPARAM virtualKey, const std::vector<int>& modifiers = {}) {
        HeldKeys held(modifiers);
        PostMessageW(focus(), WM_KEYDOWN, virtualKey, KeyData(virtualKey, false));
        PostMessageW(focus(), WM_KEYUP, virtualKey, KeyData(virtualKey, false) | 0xC0000000);
        Pump();
    }

    // Alt pressed, the key pressed and released, Alt released: system keys, as Windows sends
    // them, and the characters TranslateMessage makes of them.
    void AltKey(WPARAM virtualKey) {
        HeldKeys held({VK_MENU});
        PostMessageW(focus(), WM_SYSKEYDOWN, VK_MENU, KeyData(VK_MENU, true));
        PostMessageW(focus(), WM_SYSKEYDOWN, virtualKey, KeyData(virtualKey, true));
        PostMessageW(focus(), WM_SYSKEYUP, virtualKey, KeyData(virtualKey, true) | 0xC0000000);
        Pump();
        PostMessageW(focus(), WM_SYSKEYUP, VK_MENU, KeyData(VK_MENU, false) | 0xC0000000);
        Pump();
    }

    void Command(int menuId) {
        SendMessageW(hwnd(), WM_COMMAND, MAKEWPARAM(Win32Menus::CommandId(menuId), 0), 0);
    }

    static LPARAM KeyData(WPARAM virtualKey, bool alt) {
        const UINT scanCode = MapVirtualKeyW(static_cast<UINT>(virtualKey), MAPVK_VK_TO_VSC);
        return static_cast<LPARAM>(1 | (scanCode << 16) | (alt ? 1u << 29 : 0u));
    }
};

// A 32-bit bitmap of this size to draw into and read back, top row first, with its pixels.
inline runtime::win32::unique_hbitmap TopDownBitmap(HDC dc, SIZE size, std::uint32_t*& bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size.cx;
    info.bmiHeader.biHeight = -size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    bits = nullptr;
    return runtime::win32::unique_hbitmap(
        CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0));
}

inline std::u16string CaptionOf(int number) {
    return std::u16string(number > PassageCount ? FallbackCaption
                                                : PassageTable(static_cast<int16_t>(number)));
}

inline const std::u16string kOpeningTitle = std::u16string(29, u' ') + u"Orvanel";

// The number a drawn title names, or 0 when it names none.
inline int DrawnNumber(const std::u16string& title) {
    constexpr std::u16string_view prefix = u"Orvanel  Quo\u2020e   #";
    if (title.size() <= prefix.size() || title.size() > prefix.size() + 3 ||
        std::u16string_view(title).substr(0, prefix.size()) != prefix) {
        return 0;
    }
    int number = 0;
    for (char16_t digit : std::u16string_view(title).substr(prefix.size())) {
        if (digit < u'0' || digit > u'9') {
            return 0;
        }
        number = number * 10 + (digit - u'0');
    }
    return number;
}

// Pixels of so many points at the window's DPI, as the fonts are made.
inline LONG FontPixels(float points, UINT dpi) {
    return std::lround(points * static_cast<double>(dpi) / 72.0);
}

inline LOGFONTW FontOf(HFONT font) {
    LOGFONTW log{};
    GetObjectW(font, sizeof(log), &log);
    return log;
}

}  // namespace orvanel::win32_tests
