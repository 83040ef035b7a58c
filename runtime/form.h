#pragma once

// The window as the handlers see it. The handlers in app/, passages/, display/ and save/ reach the
// screen only through these ports; a backend (runtime/qt/ on Linux, runtime/win32/ on Windows)
// implements them and raises the events. No toolkit type appears here, so a backend can be swapped
// without touching any handler, and the unit tests drive the handlers through a fake.
//
// All geometry is in twips (1/1440 inch, 15 to a pixel at 96 dpi); font sizes are in points.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "runtime/palette.h"

namespace orvanel::runtime {

// One entry of the menu bar. Items with a parent sit in that item's drop-down; the id is what
// FormEvents::Menu_Click reports back.
struct MenuItemDesign {
    int id;
    std::u16string_view caption;  // "&" marks the access letter
    int parent = kNoParent;

    static constexpr int kNoParent = -1;
};

struct FontDesign {
    std::u16string_view family;  // a backend may fall back to a metric-compatible family
    float points;
    bool bold;
};

// The window as it stands before any code runs.
struct FormDesign {
    std::u16string_view caption;
    Rgb backColor;
    Rgb foreColor;
    float innerWidth;  // twips
    float innerHeight;
    FontDesign font;

    float labelWidth;  // twips; the label sits at the inner area's top left corner
    float labelHeight;
    Rgb labelBackColor;
    Rgb labelForeColor;
    FontDesign labelFont;

    std::span<const MenuItemDesign> menu;
};

// Form_KeyDown's Shift: the modifiers held, as these bits added together.
inline constexpr int16_t kShiftMask = 1;
inline constexpr int16_t kCtrlMask = 2;
inline constexpr int16_t kAltMask = 4;

inline int16_t ShiftState(bool shift, bool ctrl, bool alt) {
    return static_cast<int16_t>((shift ? kShiftMask : 0) | (ctrl ? kCtrlMask : 0) |
                                (alt ? kAltMask : 0));
}

// What a backend raises. Every handler runs to completion on the one UI thread before the next
// event is taken.
class FormEvents {
public:
    virtual void Form_Load() = 0;
    virtual void Label1_Click() = 0;
    // Shift: ShiftState of the modifiers held.
    virtual void Form_KeyDown(int16_t& KeyCode, int16_t Shift) = 0;
    virtual void Menu_Click(int id) = 0;
    virtual void Form_Deactivate() = 0;
    virtual void Form_Terminate() = 0;
    virtual void Form_Unload(int16_t& Cancel) = 0;

protected:
    ~FormEvents() = default;
};

// The one label, which covers the window's whole inner area.
class Label {
public:
    virtual void SetWidth(int16_t twips) = 0;
    virtual void SetHeight(int16_t twips) = 0;
    virtual void SetFontSize(float points) = 0;
    virtual void SetCaption(std::u16string_view caption) = 0;
    virtual std::u16string Caption() const = 0;
    virtual void SetForeColor(Rgb color) = 0;
    virtual void SetBackColor(Rgb color) = 0;
    // Draws the label on the screen before returning, not when the event loop next runs.
    virtual void Refresh() = 0;

protected:
    ~Label() = default;
};

class Form {
public:
    virtual void SetCaption(std::u16string_view title) = 0;
    // Outer size: the whole window the program owns, menu bar included.
    virtual void SetWidth(float twips) = 0;
    virtual void SetHeight(float twips) = 0;
    // The width as applied, which may differ from the one asked for by the backend's rounding.
    virtual float Width() const = 0;
    // Inner size: the area below the menu bar that the label covers.
    virtual float ScaleWidth() const = 0;
    virtual float ScaleHeight() const = 0;
    virtual Label& Label1() = 0;

    // Raises Form_Unload at once; does nothing while the form is already unloading.
    virtual void Unload() = 0;
    // No handler runs after this; the process exits with status 0 once the handler returns.
    virtual void End() = 0;

    virtual void Beep() = 0;
    // A modal message box. It is not another window of the program: it never raises Deactivate.
    virtual void ShowError(std::u16string_view title, std::u16string_view message) = 0;
    // Tells a screen reader, if one runs, of news the window shows in no place it follows: said
    // once, and nothing is shown.
    virtual void Announce(std::u16string_view news) = 0;

protected:
    ~Form() = default;
};

}  // namespace orvanel::runtime
