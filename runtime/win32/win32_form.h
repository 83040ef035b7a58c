#pragma once

// The form as a plain Win32 window.
//
// Twips map to pixels through the window's own DPI, 1440 to the inch, so the window keeps its
// physical size on every screen; the process is per-monitor DPI aware (the manifest says so),
// and when the window moves to a screen of another DPI its size in twips and its fonts' size
// in points stay as they were. The form's outer size is the frame as the user sees it, the
// title bar and the menu bar included; the inner size is the client rectangle.
//
// The form composes the rest: the menu bar (Win32Menus), the keys (Win32Keys), the one size it
// keeps (Win32WindowSize) and the label (Win32Label), which has the keyboard focus whenever the
// window is active and tells a screen reader the news. The window procedure they share is
// Win32Window's.
//
// Deactivate belongs to a program with several windows of its own: this one has one, and a
// message box is not one of them, so it is never raised; losing the activation to another
// application is not it either. Terminate would come when the form is destroyed, which only
// happens after End, so it is never raised.

#include <string>
#include <string_view>

#include "runtime/form_base.h"
#include "runtime/win32/win32_handles.h"
#include "runtime/win32/win32_keys.h"
#include "runtime/win32/win32_label.h"
#include "runtime/win32/win32_menus.h"
#include "runtime/win32/win32_window.h"
#include "runtime/win32/win32_window_size.h"

namespace orvanel::runtime::win32 {

// The form's window class. The installer finds a running copy of the program by it.
inline constexpr wchar_t kFormClass[] = L"OrvanelForm";

class Win32Form final : public FormBase, public Win32Window {
public:
    // The window made, hidden, with its menu bar and label. Throws Win32Failure, naming the call
    // that failed, when the system will not make it; nothing made by then stays.
    explicit Win32Form(const FormDesign& design);
    ~Win32Form();

    HMENU Menu() const { return menus_.Bar(); }
    HFONT Font() const { return font_.get(); }
    UINT Dpi() const { return dpi_; }
    // How the window is first shown, given how the program was started.
    static int StartupShow(const STARTUPINFOW& startup);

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

protected:
    void LeaveEventLoop() override;
    void Centre() override;
    void Show() override;
    void Tell(std::u16string_view news) override;

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void MakeParts(const FormDesign& design);
    void SetIcons(unique_hicon big, unique_hicon little);
    void DpiChanged(UINT dpi, const RECT& suggested);

    std::wstring fontFamily_;
    float fontPoints_;
    bool fontBold_;
    Win32Menus menus_;
    Win32Keys keys_;
    Win32WindowSize size_;
    unique_hbrush background_;
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
    unique_hfont font_;
    // The window's own, at its DPI; the class keeps the system DPI's.
    unique_hicon bigIcon_;
    unique_hicon smallIcon_;
    Win32Label label_;
};

}  // namespace orvanel::runtime::win32
