#pragma once

// The one label, a child window covering the form's client area. It has the keyboard focus
// while the window is active, so that a screen reader finds the passage there, and hands every
// key on to the form, which handles them as before. A left press and release on it is a click.
//
// It lays its caption out in lines itself, breaking at spaces as DrawTextW's word break does,
// and draws those lines; its element in the accessibility tree (LabelAccessibility) reads the
// same lines, so what a reader says is a line is the line on the screen. Its caption is answered
// to WM_GETTEXT rather than set by WM_SETTEXT, whose name-change event a reader would read
// besides the news.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/form.h"
#include "runtime/win32/win32_accessibility.h"
#include "runtime/win32/win32_handles.h"
#include "runtime/win32/win32_window.h"

namespace orvanel::runtime::win32 {

class Win32Form;

class Win32Label final : public Label, public Win32Window, private ShownText {
public:
    Win32Label(Win32Form& form, const FormDesign& design);

    // The window, in the form's. Throws Win32Failure.
    void Create(HWND parent);
    HFONT Font() const { return font_.get(); }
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

    // What a screen reader is told, and finds, of the label.
    LabelAccessibility& Accessibility() { return accessibility_; }
    // The caption's lines as the label draws them at its width now.
    std::span<const TextLine> Lines() override;

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    HWND Window() const override { return Handle(); }
    std::wstring_view Text() const override { return shownText_; }
    std::vector<LONG> Boundaries(const TextLine& line) override;
    // The lines laid out anew into the DC, which holds the label's font, at this width.
    void LayOut(HDC dc, LONG width);
    // The client area's width the lines are laid out at, at least a pixel.
    LONG LayoutWidth() const;
    void Paint();
    // Any DC but the label's own screen (PrintWindow's, a magnifier's); the label's own screen,
    // from WM_PAINT; the label's own screen, from Refresh, which takes only the rows that differ
    // from what it shows.
    enum class Onto { kOther, kScreen, kScreenChanges };
    // The whole label, drawn off the screen and then copied onto it in one piece.
    void DrawTo(HDC screen, Onto onto);
    // The off-screen picture the label is drawn into, kept from one paint to the next: SPIN
    // paints a thousand times, and making a bitmap for each paint took as long as the drawing.
    // Null where the system has none to give: the label then keeps what it shows.
    HDC Buffer(HDC screen, SIZE size);
    // The size in twips, kept as given: the pixels follow from it at each DPI.
    void Resize(double widthTwips, double heightTwips);
    // The font at the size and DPI now; where the system makes none, the one before stays.
    void ApplyFont();
    // Asks for a paint of the whole label, unless one is already waiting.
    void Invalidate();

    Win32Form& form_;
    unique_hfont font_;
    std::wstring family_;
    bool bold_;
    float points_;
    double widthTwips_;
    double heightTwips_;
    COLORREF fore_;
    COLORREF back_;
    std::u16string caption_;
    std::wstring shownText_;  // the caption as GDI takes it
    // The lines as last laid out, at layoutWidth_, while layoutValid_.
    std::vector<TextLine> lines_;
    LONG layoutWidth_ = 0;
    bool layoutValid_ = false;
    bool pressed_ = false;
    // The whole label waits for a WM_PAINT.
    bool invalid_ = false;
    // In this order, so that the bitmap is selected out before it goes, and it before the DC.
    unique_hdc buffer_;
    unique_hbitmap bufferBitmap_;
    unique_select_object bufferSelection_;
    SIZE bufferSize_{};
    // A picture of the label, in the buffer or on the label's screen: its background, with no
    // ink from the row `ink` down.
    struct Picture {
        bool valid = false;
        COLORREF back = 0;
        LONG ink = 0;
    };
    Picture picture_;
    Picture shown_;
    // The label's own screen, while Refresh paints it.
    HDC refreshScreen_ = nullptr;
    LabelAccessibility accessibility_{*this};
};

}  // namespace orvanel::runtime::win32
