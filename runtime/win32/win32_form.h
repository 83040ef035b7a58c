#pragma once

// The form and its label as plain Win32 windows.
//
// Twips map to pixels through the window's own DPI, 1440 to the inch, so the window keeps its
// physical size on every screen; the process is per-monitor DPI aware (the manifest says so),
// and when the window moves to a screen of another DPI its size in twips and its fonts' size
// in points stay as they were. The form's outer size is the window rectangle Windows reports:
// the frame, the title bar and the menu bar included. The inner size is the client rectangle.
//
// Deactivate belongs to a program with several windows of its own: this one has one, and a
// message box is not one of them, so it is never raised; losing the activation to another
// application is not it either. Terminate would come when the form is destroyed, which only
// happens after End, so it is never raised.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

#include "runtime/form_base.h"

namespace orvanel::runtime::win32 {

class Win32Form;

// A child window covering the form's client area. Its window text is the caption, so a screen
// reader reads what is shown. It never takes the focus: keys go to the form.
class Win32Label final : public Label {
public:
    Win32Label(Win32Form& form, const FormDesign& design);
    ~Win32Label();
    Win32Label(const Win32Label&) = delete;
    Win32Label& operator=(const Win32Label&) = delete;

    void Create(HWND parent);
    HWND Handle() const { return hwnd_; }
    HFONT Font() const { return font_; }
    COLORREF ForeColor() const { return fore_; }
    COLORREF BackColor() const { return back_; }
    // The DPI the form has now: the font and the size follow it.
    void DpiChanged(bool coverClientArea);

    void SetWidth(int16_t twips) override;
    void SetHeight(int16_t twips) override;
    void SetFontSize(float points) override;
    void SetCaption(std::u16string_view caption) override;
    std::u16string Caption() const override;
    void SetForeColor(Rgb color) override;
    void SetBackColor(Rgb color) override;
    void Refresh() override;

private:
    friend class Win32Form;  // registers the window class

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();
    // The off-screen picture the label is drawn into, kept from one paint to the next: SPIN
    // paints a thousand times, and making a bitmap for each paint took as long as the drawing.
    HDC Buffer(HDC screen, SIZE size);
    void ApplySize();
    void ApplyFont();

    Win32Form& form_;
    HWND hwnd_ = nullptr;
    HFONT font_ = nullptr;
    std::wstring family_;
    bool bold_;
    float points_;
    double widthTwips_;
    double heightTwips_;
    COLORREF fore_;
    COLORREF back_;
    std::u16string caption_;
    bool pressed_ = false;
    HDC buffer_ = nullptr;
    HBITMAP bufferBitmap_ = nullptr;
    HGDIOBJ bufferFirstBitmap_ = nullptr;
    SIZE bufferSize_{};
};

class Win32Form final : public FormBase {
public:
    explicit Win32Form(const FormDesign& design);
    ~Win32Form();
    Win32Form(const Win32Form&) = delete;
    Win32Form& operator=(const Win32Form&) = delete;

    // Load, then the window centred on the work area of its screen.
    void LoadAndShow();
    HWND Handle() const { return hwnd_; }
    HMENU Menu() const { return menu_; }
    HFONT Font() const { return font_; }
    Win32Label& TheLabel() { return label_; }
    UINT Dpi() const { return dpi_; }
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
    Label& Label1() override { return label_; }
    void Beep() override;
    void ShowError(std::u16string_view title, std::u16string_view message) override;

protected:
    void LeaveEventLoop() override;

private:
    static constexpr int kFirstCommand = 100;

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void BuildMenu(const FormDesign& design);
    void ApplySize();
    void ApplyFont();
    void Centre();
    void KeyDown(WPARAM virtualKey);
    void DpiChanged(UINT dpi, const RECT& suggested);
    bool IsMenuAccessKey(WPARAM virtualKey) const;
    bool IsMenuAccessChar(WPARAM character) const;

    HWND hwnd_ = nullptr;
    HMENU menu_ = nullptr;
    HFONT font_ = nullptr;
    HBRUSH background_ = nullptr;
    std::wstring fontFamily_;
    float fontPoints_;
    bool fontBold_;
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
    double widthTwips_ = 0;
    double heightTwips_ = 0;
    std::wstring accessKeys_;  // the menu bar's access letters, upper case
    Win32Label label_;
};

}  // namespace orvanel::runtime::win32
