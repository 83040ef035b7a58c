#pragma once

// The form and its label as plain Win32 windows.
//
// Twips map to pixels through the window's own DPI, 1440 to the inch, so the window keeps its
// physical size on every screen; the process is per-monitor DPI aware (the manifest says so),
// and when the window moves to a screen of another DPI its size in twips and its fonts' size
// in points stay as they were. The form's outer size is the frame as the user sees it: the
// window rectangle without the invisible borders Windows 10 and 11 draw around it, the title bar
// and the menu bar included. The inner size is the client rectangle.
//
// Deactivate belongs to a program with several windows of its own: this one has one, and a
// message box is not one of them, so it is never raised; losing the activation to another
// application is not it either. Terminate would come when the form is destroyed, which only
// happens after End, so it is never raised.
//
// The label is in win32_label.cpp, the menu bar in win32_menus.cpp, the keys in
// win32_keys.cpp, and the window procedure both share in win32_window.cpp.

#include <optional>
#include <string>
#include <string_view>

#include "runtime/form_base.h"
#include "runtime/win32/win32_accessibility.h"
#include "runtime/win32/win32_label.h"
#include "runtime/win32/win32_window.h"

namespace orvanel::runtime::win32 {

class Win32Form final : public FormBase, public Win32Window {
public:
    explicit Win32Form(const FormDesign& design);
    ~Win32Form();

    // Load, then the window centred on the work area of its screen.
    void LoadAndShow();
    HMENU Menu() const { return menu_; }
    HFONT Font() const { return font_; }
    UINT Dpi() const { return dpi_; }
    // How the window is first shown, given how the program was started.
    static int StartupShow(const STARTUPINFOW& startup);
    // The id a menu item's WM_COMMAND carries.
    static WORD CommandId(int menuId) { return static_cast<WORD>(kFirstCommand + menuId); }

    int ToPixels(double twips) const;
    float ToTwips(int pixels) const;

    void SetCaption(std::u16string_view title) override;
    void SetWidth(float twips) override;
    void SetHeight(float twips) override;
    float Width() const override;
    float ScaleWidth() const override;
    float ScaleHeight() const override;
    Win32Label& Label1() override { return label_; }
    void Beep() override;
    void ShowError(std::u16string_view title, std::u16string_view message) override;
    void Announce(std::u16string_view news) override;
    // What a screen reader is told, as the window tells it.
    NewsRegion& ScreenReaderNews() { return news_; }

protected:
    void LeaveEventLoop() override;

private:
    static constexpr int kFirstCommand = 100;

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void BuildMenu(const FormDesign& design);  // win32_menus.cpp
    void ApplySize();
    RECT VisibleFrame() const;
    SIZE InvisibleBorders() const;
    SIZE WindowSize() const;  // the window rectangle's size that gives the visible one
    void ApplyFont();
    void ApplyIcons();
    void Centre();
    // The answer to a message that would change the window's one size, or none where the
    // system's own handling goes on with it.
    std::optional<LRESULT> SizeMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void HoldSize(MINMAXINFO& limits) const;
    // win32_keys.cpp: the answer to a key message the form takes itself, or none where the
    // system's own handling goes on with it.
    std::optional<LRESULT> KeyMessage(UINT message, WPARAM wParam);
    void KeyDown(WPARAM virtualKey);
    void DpiChanged(UINT dpi, const RECT& suggested);
    bool IsMenuAccessKey(WPARAM virtualKey) const;
    bool IsMenuAccessChar(WPARAM character) const;

    HMENU menu_ = nullptr;
    HFONT font_ = nullptr;
    HBRUSH background_ = nullptr;
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
    std::wstring fontFamily_;
    float fontPoints_;
    bool fontBold_;
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
    double widthTwips_ = 0;
    double heightTwips_ = 0;
    std::wstring accessKeys_;  // the menu bar's access letters, upper case
    Win32Label label_;
    NewsRegion news_;
    bool shown_ = false;
    std::optional<std::u16string> openingNews_;  // held until the window shows
    static constexpr UINT kOpeningNewsMessage = WM_APP + 1;
};

}  // namespace orvanel::runtime::win32
