#include "runtime/win32/win32_label.h"

#include <windowsx.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "runtime/text.h"
#include "runtime/win32/win32_failure.h"
#include "runtime/win32/win32_form.h"

namespace orvanel::runtime::win32 {

namespace {

constexpr wchar_t kLabelClass[] = L"OrvanelLabel";

// Only a space breaks a line, as in DrawTextW's word break; a no-break space does not.
bool IsSpace(wchar_t c) {
    return c == L' ';
}

// The caption in lines the width of the label, each centred, from the top down: broken at line
// breaks, and else after the last space before the first character that does not fit, the spaces
// at the break left off both lines; a word wider than the label stands alone on its line. The
// DC holds the label's font.
std::vector<TextLine> BreakIntoLines(HDC dc, std::wstring_view text, LONG width) {
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    std::vector<TextLine> lines;
    std::size_t start = 0;
    do {
        const std::size_t hardEnd = std::min(text.find_first_of(L"\r\n", start), text.size());
        int fit = 0;
        SIZE size{};
        GetTextExtentExPointW(dc, text.data() + start, static_cast<int>(hardEnd - start), width,
                              &fit, nullptr, &size);
        std::size_t drawnEnd = hardEnd;
        std::size_t next = hardEnd;
        if (start + static_cast<std::size_t>(std::max(fit, 0)) < hardEnd) {
            const std::size_t over = start + static_cast<std::size_t>(std::max(fit, 0));
            std::size_t space = over;  // the space the line breaks at
            while (space > start && !IsSpace(text[space])) {
                --space;
            }
            if (!IsSpace(text[space])) {  // one word, wider than the label
                space = over;
                while (space < hardEnd && !IsSpace(text[space])) {
                    ++space;
                }
            }
            drawnEnd = space;
            while (drawnEnd > start && IsSpace(text[drawnEnd - 1])) {
                --drawnEnd;
            }
            next = space;
            while (next < hardEnd && IsSpace(text[next])) {
                ++next;
            }
        }
        if (next == hardEnd && hardEnd < text.size()) {
            next += text.compare(hardEnd, 2, L"\r\n") == 0 ? 2 : 1;
        }
        GetTextExtentPoint32W(dc, text.data() + start, static_cast<int>(drawnEnd - start), &size);
        const auto top = static_cast<LONG>(lines.size()) * metrics.tmHeight;
        const LONG left = (width - size.cx) / 2;
        lines.push_back({start, drawnEnd - start, next,
                         RECT{left, top, left + size.cx, top + metrics.tmHeight}});
        start = next;
    } while (start < text.size());
    return lines;
}

}  // namespace

Win32Label::Win32Label(Win32Form& form, const FormDesign& design)
    : form_(form),
      family_(ToWide(design.labelFont.family)),
      bold_(design.labelFont.bold),
      points_(design.labelFont.points),
      widthTwips_(design.labelWidth),
      heightTwips_(design.labelHeight),
      fore_(ToColorRef(design.labelForeColor)),
      back_(ToColorRef(design.labelBackColor)) {}

void Win32Label::Create(HWND parent) {
    // The class has no CS_DBLCLKS: the second press of a double click is a press like the
    // first, so a double click is two clicks and draws twice, as on Linux.
    [[maybe_unused]] static const bool registered =
        (RegisterWindowClass(kLabelClass, unique_hicon(), unique_hicon()), true);
    Win32Window::Create(kLabelClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, form_.ToPixels(widthTwips_),
                        form_.ToPixels(heightTwips_), parent, nullptr);
    font_ = ThrowLastErrorIfNull(MakeFont(family_, points_, bold_, form_.Dpi()), "CreateFontW");
    Invalidate();
}

void Win32Label::DpiChanged(bool coverClientArea) {
    ApplyFont();
    if (coverClientArea) {
        RECT client;
        GetClientRect(GetParent(Handle()), &client);
        Resize(form_.ToTwips(client.right), form_.ToTwips(client.bottom));
    } else {
        Resize(widthTwips_, heightTwips_);  // the same twips, in the new DPI's pixels
    }
}

void Win32Label::SetWidth(int16_t twips) {
    Resize(twips, heightTwips_);
}

void Win32Label::SetHeight(int16_t twips) {
    Resize(widthTwips_, twips);
}

void Win32Label::Resize(double widthTwips, double heightTwips) {
    widthTwips_ = widthTwips;
    heightTwips_ = heightTwips;
    SetWindowPos(Handle(), nullptr, 0, 0, form_.ToPixels(widthTwips_), form_.ToPixels(heightTwips_),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// SPIN sets the size, and both colours, on each of its thousand passes, most times as they
// were: a new font or a repaint for each would be work no one sees.
void Win32Label::SetFontSize(float points) {
    if (points == points_ && font_) {
        return;
    }
    points_ = points;
    ApplyFont();
}

void Win32Label::ApplyFont() {
    if (unique_hfont font = MakeFont(family_, points_, bold_, form_.Dpi())) {
        font_ = std::move(font);
        layoutValid_ = false;
        Invalidate();
    }
}

void Win32Label::SetCaption(std::u16string_view caption) {
    caption_ = caption;
    shownText_ = ToWide(caption_);
    layoutValid_ = false;
    Invalidate();
    form_.NoteLabelCaption();
}

std::u16string Win32Label::Caption() const {
    return caption_;
}

void Win32Label::SetForeColor(Rgb color) {
    if (ToColorRef(color) == fore_) {
        return;
    }
    fore_ = ToColorRef(color);
    Invalidate();
}

void Win32Label::SetBackColor(Rgb color) {
    if (ToColorRef(color) == back_) {
        return;
    }
    back_ = ToColorRef(color);
    Invalidate();
}

// Once the whole label waits for its paint, a further change adds nothing to wait for: SPIN
// changes the caption and a colour on each pass, and under Wine each InvalidateRect is a round
// to the server. Only the label's own paint takes the wait away.
void Win32Label::Invalidate() {
    if (Handle() != nullptr && !invalid_) {
        InvalidateRect(Handle(), nullptr, FALSE);
        invalid_ = true;
    }
}

// The whole label drawn at once through the window's own DC: a round through WM_PAINT and
// BeginPaint made Wine send the whole window to the X server on nearly every one of SPIN's
// passes. What waits to be painted goes on waiting, so that the next change needs no new
// InvalidateRect, and WM_PAINT draws the label once more after the last change.
void Win32Label::Refresh() {
    if (Handle() == nullptr) {
        return;
    }
    if (const unique_hdc_window screen(Handle()); screen) {
        refreshScreen_ = screen.get();
        SendMessageW(Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(screen.get()), PRF_CLIENT);
        refreshScreen_ = nullptr;
    }
}

LRESULT Win32Label::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_PRINTCLIENT: {
            auto* const dc = reinterpret_cast<HDC>(wParam);
            DrawTo(dc, dc != nullptr && dc == refreshScreen_ ? Onto::kScreenChanges : Onto::kOther);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;  // the paint fills the background itself, with no flicker between
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(font_.get());
        case WM_LBUTTONDOWN:
            pressed_ = true;
            SetCapture(Handle());  // the release comes here even off the label
            return 0;
        case WM_LBUTTONUP: {
            RECT client;
            GetClientRect(Handle(), &client);
            const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            const bool click = pressed_ && PtInRect(&client, at);
            pressed_ = false;
            if (GetCapture() == Handle()) {
                ReleaseCapture();
            }
            if (click) {
                form_.Raise([](FormEvents& events) { events.Label1_Click(); });
            }
            return 0;
        }
        case WM_CAPTURECHANGED:
            pressed_ = false;
            return 0;
        // The keys are the form's, as they were when it had the focus itself.
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_DEADCHAR:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
        case WM_SYSCHAR:
        case WM_SYSDEADCHAR:
            return SendMessageW(GetParent(Handle()), message, wParam, lParam);
        case WM_GETTEXT: {
            if (wParam == 0 || lParam == 0) {
                return 0;
            }
            const std::size_t length = std::min<std::size_t>(shownText_.size(), wParam - 1);
            auto* const buffer = reinterpret_cast<wchar_t*>(lParam);
            shownText_.copy(buffer, length);
            buffer[length] = L'\0';
            return static_cast<LRESULT>(length);
        }
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(shownText_.size());
        case WM_GETOBJECT:
            if (const auto object = accessibility_.ObjectFor(wParam, lParam)) {
                return *object;
            }
            break;
        case WM_DESTROY:
            accessibility_.Disconnect();  // while the window is still there
            break;
        default:
            break;
    }
    return DefWindowProcW(Handle(), message, wParam, lParam);
}

LONG Win32Label::LayoutWidth() const {
    RECT client{};
    GetClientRect(Handle(), &client);
    return std::max<LONG>(1, client.right);
}

void Win32Label::LayOut(HDC dc, LONG width) {
    lines_ = BreakIntoLines(dc, shownText_, width);
    layoutWidth_ = width;
    layoutValid_ = true;
}

std::span<const TextLine> Win32Label::Lines() {
    const LONG width = LayoutWidth();
    if (!layoutValid_ || layoutWidth_ != width) {
        if (const unique_hdc_window dc(Handle()); dc) {
            const unique_select_object font(dc.get(), font_.get());
            LayOut(dc.get(), width);
        }
    }
    if (lines_.empty()) {  // no DC to measure in: the text as one line
        lines_.push_back({0, shownText_.size(), shownText_.size(), RECT{}});
    }
    return lines_;
}

std::vector<LONG> Win32Label::Boundaries(const TextLine& line) {
    std::vector<LONG> boundaries{line.box.left};
    std::vector<int> extents(line.drawn);
    SIZE size{};
    const unique_hdc_window dc(Handle());
    if (line.drawn > 0 && dc) {
        const unique_select_object font(dc.get(), font_.get());
        GetTextExtentExPointW(dc.get(), shownText_.data() + line.start,
                              static_cast<int>(line.drawn), 0, nullptr, extents.data(), &size);
    }
    for (const int extent : extents) {
        boundaries.push_back(line.box.left + extent);
    }
    return boundaries;
}

// The caption centred line by line from the top, broken at word boundaries, cut off below.
// Drawn off the screen first, so SPIN's thousand repaints never show a half-drawn label.
void Win32Label::Paint() {
    PAINTSTRUCT paint;
    HDC screen = BeginPaint(Handle(), &paint);
    invalid_ = false;
    // Clipped to what waits, which may be more than what changed; every change since the last
    // paint made the whole label wait, so outside the clip the screen shows the picture already.
    DrawTo(screen, Onto::kScreen);
    EndPaint(Handle(), &paint);
}

// The picture is kept from one paint to the next, and below its caption's ink it holds nothing
// but the background: with the same background, only the rows down to the ink of the caption
// before are filled again, and onto the label's own screen only the rows down to the lower of
// the ink there and the new ink are copied. Below those the two are the same background.
void Win32Label::DrawTo(HDC screen, Onto onto) {
    RECT client{};
    GetClientRect(Handle(), &client);
    const SIZE size{std::max<LONG>(1, client.right), std::max<LONG>(1, client.bottom)};
    HDC dc = Buffer(screen, size);
    if (dc == nullptr) {
        return;
    }

    const LONG filled = picture_.valid && picture_.back == back_ ? picture_.ink : size.cy;
    const RECT fill{0, 0, size.cx, std::min(filled, size.cy)};
    SetDCBrushColor(dc, back_);
    FillRect(dc, &fill, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    LONG ink = 0;
    {
        const unique_select_object font(dc, font_.get());
        SetTextColor(dc, fore_);
        SetBkMode(dc, TRANSPARENT);
        if (!layoutValid_ || layoutWidth_ != size.cx) {
            LayOut(dc, size.cx);
        }
        for (const TextLine& line : lines_) {
            if (line.box.top >= size.cy) {
                break;  // cut off below, as the label's height ends
            }
            ExtTextOutW(dc, line.box.left, line.box.top, 0, nullptr, shownText_.data() + line.start,
                        static_cast<UINT>(line.drawn), nullptr);
        }
        // A glyph may reach a little below its line; half a line more leaves room for any.
        const LONG lineHeight = lines_.back().box.bottom - lines_.back().box.top;
        ink = std::min<LONG>(size.cy, lines_.back().box.bottom + lineHeight / 2);
    }
    picture_ = {true, back_, ink};

    const bool sameScreen = onto == Onto::kScreenChanges && shown_.valid && shown_.back == back_;
    BitBlt(screen, 0, 0, size.cx, sameScreen ? std::max(shown_.ink, ink) : size.cy, dc, 0, 0,
           SRCCOPY);
    if (onto != Onto::kOther) {
        shown_ = picture_;
    }
}

HDC Win32Label::Buffer(HDC screen, SIZE size) {
    if (!buffer_) {
        buffer_.reset(CreateCompatibleDC(screen));
        if (!buffer_) {
            return nullptr;
        }
    }
    if (!bufferBitmap_ || size.cx != bufferSize_.cx || size.cy != bufferSize_.cy) {
        unique_hbitmap bitmap(CreateCompatibleBitmap(screen, size.cx, size.cy));
        if (!bitmap) {
            return nullptr;
        }
        bufferSelection_.reset();  // the old bitmap out of the DC, so that it can go
        bufferBitmap_ = std::move(bitmap);
        bufferSelection_ = unique_select_object(buffer_.get(), bufferBitmap_.get());
        bufferSize_ = size;
        picture_.valid = false;
        shown_.valid = false;
    }
    return buffer_.get();
}

}  // namespace orvanel::runtime::win32
