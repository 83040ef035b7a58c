#pragma once

// The form's one size. Its outer size in twips is the frame as the user sees it: the window
// rectangle without the invisible borders Windows 10 and 11 draw around it. Kept in twips as
// given, so that the pixels follow at each DPI. Nothing but the handlers changes it: a maximise
// is refused, or undone where it comes anyway, and the frame cannot be dragged to another size.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>

namespace orvanel::runtime::win32 {

class Win32Form;

class Win32WindowSize {
public:
    explicit Win32WindowSize(const Win32Form& form) : form_(form) {}

    // Each applied to the window at once.
    void Set(double widthTwips, double heightTwips);
    void SetWidth(double twips);
    void SetHeight(double twips);
    // The size in twips, in the pixels of the window's DPI now.
    void Apply() const;

    // The frame as the user sees it, in screen coordinates.
    RECT VisibleFrame() const;
    // What the invisible borders add to the visible frame.
    SIZE InvisibleBorders() const;
    // The window rectangle's size that gives the visible one.
    SIZE WindowSize() const;

    // The answer to a message that would change the window's size, or none where the system's
    // own handling goes on with it.
    std::optional<LRESULT> Message(UINT message, WPARAM wParam, LPARAM lParam) const;

private:
    void Hold(MINMAXINFO& limits) const;

    const Win32Form& form_;
    double widthTwips_ = 0;
    double heightTwips_ = 0;
};

}  // namespace orvanel::runtime::win32
