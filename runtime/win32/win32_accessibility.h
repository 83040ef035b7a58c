#pragma once

// What a screen reader is told beyond what Windows' standard objects make of the window texts.
//
// The news goes to a static text of no size, marked as a polite live region
// (IAccPropServices), whose text is always the latest news. A screen reader hears it once, by
// one of two events, never both: Narrator and NVDA each listen to both kinds, and would read
// the passage twice.
//  - Where UI Automation clients listen and the system has UiaRaiseNotificationEvent (Windows
//    10 1709 and later), a notification: "important, the most recent only", so that a new
//    passage cuts short the one still being read.
//  - Otherwise, or when that call fails, the live region's change
//    (EVENT_OBJECT_LIVEREGIONCHANGED), as Windows' own controls tell a changed status text.
//    Active Accessibility readers hear it from the WinEvent, UI Automation ones through the
//    system's proxy.
// The window itself, and all of that, is made with the first news a running screen reader can
// hear (the system's screen-reader flag), so that it costs nothing without one: under the
// program's manifest a STATIC is common controls 6's, and making one loads comctl32, some 4 MiB
// at every start. Without a reader the news goes nowhere, as nobody would hear it; a reader
// started later gets the window with the next news. Each call that fails, as on a system
// without these services, leaves the rest working.

#include <oleacc.h>
#include <uiautomationcore.h>

#include <string_view>

#include "runtime/win32/win32_handles.h"
#include "runtime/win32/win32_window.h"

namespace orvanel::runtime::win32 {

// uiautomationcore.dll's functions the news uses, looked up at run time: the notification is
// newer than the oldest Windows the program runs on, and MinGW has no import library for it.
struct UiaFunctions {
    // UiaRaiseNotificationEvent with its enumerations as their documented numbers.
    using RaiseNotification = HRESULT(WINAPI*)(IRawElementProviderSimple* provider, int kind,
                                               int processing, BSTR text, BSTR activityId);
    using HostProvider = HRESULT(WINAPI*)(HWND hwnd, IRawElementProviderSimple** provider);
    using Disconnect = HRESULT(WINAPI*)(IRawElementProviderSimple* provider);
    using ClientsListening = BOOL(WINAPI*)();

    RaiseNotification raiseNotification = nullptr;
    HostProvider hostProvider = nullptr;
    Disconnect disconnect = nullptr;
    ClientsListening clientsListening = nullptr;
};

// NotificationKind_ActionCompleted and NotificationProcessing_ImportantMostRecent.
inline constexpr int kNotificationActionCompleted = 2;
inline constexpr int kNotificationImportantMostRecent = 1;
// The activity a screen reader groups the news by.
inline constexpr wchar_t kNewsActivity[] = L"Orvanel.News";

class NewsRegion {
public:
    NewsRegion() = default;
    ~NewsRegion();
    NewsRegion(const NewsRegion&) = delete;
    NewsRegion& operator=(const NewsRegion&) = delete;

    // The window the news window will go into once a screen reader runs.
    void Create(HWND parent);
    // Before the parent window goes: the live region's mark comes off, the UI Automation
    // provider is let go.
    void Disconnect();

    // The news window, or nullptr while no screen reader has been running for a news.
    HWND Handle() const { return hwnd_; }
    // Said once by a screen reader that runs; nothing at all without one.
    void Tell(std::wstring_view news);
    // Other functions in place of uiautomationcore.dll's, as a test gives them; they are used
    // with or without a screen reader.
    void UseUia(const UiaFunctions& functions);

private:
    bool MakeWindow();
    void Prepare();
    bool Notify(const wchar_t* news);

    void DisconnectProvider();

    HWND parent_ = nullptr;
    // A child of the parent, which destroys it as it goes itself.
    HWND hwnd_ = nullptr;
    // Declared first, so that COM stays up until its objects below have gone.
    unique_couninitialize_call com_;
    com_ptr<IAccPropServices> properties_;
    bool prepared_ = false;
    bool uiaGiven_ = false;
    UiaFunctions uia_;
    com_ptr<IRawElementProviderSimple> provider_;
};

}  // namespace orvanel::runtime::win32
