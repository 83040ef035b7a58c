#pragma once

// What a screen reader finds in the window beyond Windows' own objects for its frame and menu:
// the label, as a UI Automation text element of its own.
//
// The label is the window's one control and has the keyboard focus whenever the window is
// active, so a reader that comes to the window, or starts while it is open, reads the window's
// name and then the passage. Its element (LabelElement) is a server-side provider, given out at
// WM_GETOBJECT through UiaReturnRawElementProvider: the Text control type, the passage as its
// name, and the Text pattern, whose lines are the ones the label draws, with their boxes on the
// screen, for a reader that reads line by line. Active Accessibility clients get the same
// element through the system's bridge.
//
// A change of passage is told from the same element, by one of three events, never two, since
// Narrator and NVDA would each read every one they hear:
//  - where UI Automation clients listen and the system has UiaRaiseNotificationEvent (Windows
//    10 1709 and later), a notification: "important, the most recent only", so that a new
//    passage cuts short the one still being read;
//  - where that call is missing or fails, UI Automation's live region change of the element,
//    a polite live region;
//  - with no UI Automation client listening, or where that fails too, the same as a WinEvent
//    (EVENT_OBJECT_LIVEREGIONCHANGED), for Active Accessibility readers.
// The label's caption changes without WM_SETTEXT, whose name-change event a reader would read
// for the focused label as well as the news, and a thousand times over for SPIN.
//
// None of it costs anything without a reader: uiautomationcore, COM and the element are had
// once a UI Automation or Active Accessibility client asks for the label's object
// (WM_GETOBJECT), or once a news comes while the system's screen-reader flag is on. Without
// either the news goes nowhere, as nobody would hear it. Each call that fails, as on a system
// without these services, leaves the rest working.

#include <oleacc.h>
#include <uiautomationcore.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "runtime/win32/win32_handles.h"
#include "runtime/win32/win32_window.h"

namespace orvanel::runtime::win32 {

// The Text pattern's interfaces, which MinGW's headers do not have, as uiautomationcore.idl
// declares them, and the identifiers they use with their published values.
enum TextUnit {
    TextUnit_Character = 0,
    TextUnit_Format = 1,
    TextUnit_Word = 2,
    TextUnit_Line = 3,
    TextUnit_Paragraph = 4,
    TextUnit_Page = 5,
    TextUnit_Document = 6,
};
enum TextPatternRangeEndpoint {
    TextPatternRangeEndpoint_Start = 0,
    TextPatternRangeEndpoint_End = 1,
};
enum SupportedTextSelection {
    SupportedTextSelection_None = 0,
};
struct UiaPoint {
    double x;
    double y;
};

struct ITextRangeProvider : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Clone(ITextRangeProvider** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE Compare(ITextRangeProvider* range, BOOL* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE CompareEndpoints(TextPatternRangeEndpoint endpoint,
                                                       ITextRangeProvider* target,
                                                       TextPatternRangeEndpoint targetEndpoint,
                                                       int* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE ExpandToEnclosingUnit(TextUnit unit) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindAttribute(TEXTATTRIBUTEID attribute, VARIANT value,
                                                    BOOL backward, ITextRangeProvider** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindText(BSTR text, BOOL backward, BOOL ignoreCase,
                                               ITextRangeProvider** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAttributeValue(TEXTATTRIBUTEID attribute,
                                                        VARIANT* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBoundingRectangles(SAFEARRAY** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetEnclosingElement(IRawElementProviderSimple** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetText(int maxLength, BSTR* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE Move(TextUnit unit, int count, int* moved) = 0;
    virtual HRESULT STDMETHODCALLTYPE MoveEndpointByUnit(TextPatternRangeEndpoint endpoint,
                                                         TextUnit unit, int count, int* moved) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    MoveEndpointByRange(TextPatternRangeEndpoint endpoint, ITextRangeProvider* target,
                        TextPatternRangeEndpoint targetEndpoint) = 0;
    virtual HRESULT STDMETHODCALLTYPE Select() = 0;
    virtual HRESULT STDMETHODCALLTYPE AddToSelection() = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveFromSelection() = 0;
    virtual HRESULT STDMETHODCALLTYPE ScrollIntoView(BOOL alignToTop) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetChildren(SAFEARRAY** result) = 0;
};

struct ITextProvider : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVisibleRanges(SAFEARRAY** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE RangeFromChild(IRawElementProviderSimple* child,
                                                     ITextRangeProvider** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE RangeFromPoint(UiaPoint point,
                                                     ITextRangeProvider** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DocumentRange(ITextRangeProvider** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_SupportedTextSelection(SupportedTextSelection* result) = 0;
};

inline constexpr GUID kIidTextProvider = {
    0x3589c92c, 0x63f3, 0x4367, {0x99, 0xbb, 0xad, 0xa6, 0x53, 0xb7, 0x7c, 0xf2}};
inline constexpr GUID kIidTextRangeProvider = {
    0x5347ad7b, 0xc355, 0x46f8, {0xaf, 0xf5, 0x90, 0x90, 0x33, 0x58, 0x2f, 0x63}};
inline constexpr GUID kIidRawElementProviderSimple = {
    0xd6dd68d1, 0x86fd, 0x4332, {0x86, 0x66, 0x9a, 0xbe, 0xde, 0xa2, 0xd2, 0x4c}};

// uiautomationcoreapi.h does not compile as C++ here, and uiautomationclient.h is a long way
// round for a few numbers.
inline constexpr LPARAM kUiaRootObjectId = -25;
inline constexpr HRESULT kElementNotAvailable = static_cast<HRESULT>(0x80040201);
inline constexpr HRESULT kInvalidOperation = static_cast<HRESULT>(0x80131509);
inline constexpr PATTERNID kTextPattern = 10014;
inline constexpr PROPERTYID kControlTypeProperty = 30003;
inline constexpr PROPERTYID kNameProperty = 30005;
inline constexpr PROPERTYID kHasKeyboardFocusProperty = 30008;
inline constexpr PROPERTYID kIsKeyboardFocusableProperty = 30009;
inline constexpr PROPERTYID kAutomationIdProperty = 30011;
inline constexpr PROPERTYID kLiveSettingProperty = 30135;
inline constexpr CONTROLTYPEID kTextControlType = 50020;
inline constexpr EVENTID kLiveRegionChangedEvent = 20024;
inline constexpr TEXTATTRIBUTEID kIsReadOnlyAttribute = 40015;
inline constexpr int kLivePolite = 1;

// uiautomationcore.dll's functions the label's element uses, looked up at run time: the
// notification is newer than the oldest Windows the program runs on, and MinGW has no import
// library for the DLL.
struct UiaFunctions {
    // UiaRaiseNotificationEvent with its enumerations as their documented numbers.
    using RaiseNotification = HRESULT(WINAPI*)(IRawElementProviderSimple* provider, int kind,
                                               int processing, BSTR text, BSTR activityId);
    using RaiseEvent = HRESULT(WINAPI*)(IRawElementProviderSimple* provider, EVENTID id);
    using HostProvider = HRESULT(WINAPI*)(HWND hwnd, IRawElementProviderSimple** provider);
    using ReturnProvider = LRESULT(WINAPI*)(HWND hwnd, WPARAM wParam, LPARAM lParam,
                                            IRawElementProviderSimple* provider);
    using Disconnect = HRESULT(WINAPI*)(IRawElementProviderSimple* provider);
    using ClientsListening = BOOL(WINAPI*)();
    using NotSupported = HRESULT(WINAPI*)(IUnknown** value);

    RaiseNotification raiseNotification = nullptr;
    RaiseEvent raiseEvent = nullptr;
    HostProvider hostProvider = nullptr;
    ReturnProvider returnProvider = nullptr;
    Disconnect disconnect = nullptr;
    ClientsListening clientsListening = nullptr;
    NotSupported notSupported = nullptr;
};

// NotificationKind_ActionCompleted and NotificationProcessing_ImportantMostRecent.
inline constexpr int kNotificationActionCompleted = 2;
inline constexpr int kNotificationImportantMostRecent = 1;
// The activity a screen reader groups the news by.
inline constexpr wchar_t kNewsActivity[] = L"Orvanel.News";

// One line of the caption as the label draws it: the characters [start, end), the next line
// beginning at end; the first `drawn` of them are inked, the spaces at a break and a line
// break are not. `box` holds the inked characters, in the label's client coordinates.
struct TextLine {
    std::size_t start = 0;
    std::size_t drawn = 0;
    std::size_t end = 0;
    RECT box{};
};

// What the label shows, as its element reads it.
class ShownText {
public:
    virtual HWND Window() const = 0;
    virtual std::wstring_view Text() const = 0;
    // At least one line, the last ending where the text does.
    virtual std::span<const TextLine> Lines() = 0;
    // Where each character boundary of the line's inked characters falls across, in client
    // coordinates: drawn + 1 of them, from box.left to box.right.
    virtual std::vector<LONG> Boundaries(const TextLine& line) = 0;

protected:
    ~ShownText() = default;
};

class LabelElement;

// The label's side of accessibility: its element, given out and let go with the window, and
// the news told from it.
class LabelAccessibility {
public:
    explicit LabelAccessibility(ShownText& label);
    ~LabelAccessibility();
    LabelAccessibility(const LabelAccessibility&) = delete;
    LabelAccessibility& operator=(const LabelAccessibility&) = delete;

    // The answer to WM_GETOBJECT, or nothing, where the window's default object answers.
    std::optional<LRESULT> ObjectFor(WPARAM wParam, LPARAM lParam);
    // Said once by a screen reader that runs; nothing at all without one.
    void Tell(std::wstring_view news);
    // As the label's window goes: UI Automation lets go of its element, which from then on
    // answers that it is gone to any client still holding it.
    void Disconnect();

    // The element, made when first asked for; null where it cannot be made.
    IRawElementProviderSimple* Element();
    // Other functions in place of uiautomationcore.dll's, as a test gives them; they are used
    // with or without a screen reader.
    void UseUia(const UiaFunctions& functions);
    // Whether uiautomationcore and COM have been had, by a client's asking or a reader's news.
    bool Prepared() const { return prepared_; }

private:
    void Prepare();
    bool Notify(std::wstring_view news);
    bool ClientsListening() const;

    ShownText& label_;
    // Declared first, so that COM stays up until the element below has gone.
    unique_couninitialize_call com_;
    bool prepared_ = false;
    bool uiaGiven_ = false;
    UiaFunctions uia_;
    com_ptr<LabelElement> element_;
};

}  // namespace orvanel::runtime::win32
