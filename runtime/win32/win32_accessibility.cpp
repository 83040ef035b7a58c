#include "runtime/win32/win32_accessibility.h"

#include <string>

namespace orvanel::runtime::win32 {

namespace {

// UI Automation's LiveSetting property; MinGW's headers do not have it yet.
constexpr GUID kLiveSettingProperty = {
    0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
constexpr int kLivePolite = 1;
// oleacc.h's two, here with their published values rather than from libuuid, whose one object
// holds every GUID Windows has.
constexpr GUID kAccPropServicesClass = {
    0xb5f8350b, 0x0548, 0x48b1, {0xa6, 0xee, 0x88, 0xbd, 0x00, 0xb4, 0xa5, 0xe7}};
constexpr GUID kAccPropServicesInterface = {
    0x6e26e776, 0x04f0, 0x495d, {0x80, 0xe4, 0x33, 0x30, 0x35, 0x2e, 0x31, 0x69}};

}  // namespace

NewsRegion::~NewsRegion() {
    Disconnect();
    // uiautomationcore.dll stays loaded: UI Automation may still run threads of its own in it.
}

void NewsRegion::Create(HWND parent) {
    parent_ = parent;
}

// The news window in the parent, below its other children, so that it never takes a click.
bool NewsRegion::MakeWindow() {
    if (parent_ == nullptr) {
        return false;
    }
    hwnd_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_NOPREFIX, 0, 0, 0, 0,
                            parent_, nullptr, Instance(), nullptr);
    if (hwnd_ == nullptr) {
        return false;
    }
    SetWindowPos(hwnd_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return true;
}

// The services a screen reader's news needs, once one runs: COM, the live region's mark and
// UI Automation take memory and time at start-up that nobody else would use.
void NewsRegion::Prepare() {
    prepared_ = true;
    // The UI thread's apartment, as the accessibility services want it; a thread already in
    // another apartment keeps it and the calls below go on there.
    const Ole& ole = OleFunctions();
    com_.reset(ole.HasCom() && SUCCEEDED(ole.initialize(nullptr, COINIT_APARTMENTTHREADED)));
    if (ole.HasCom() &&
        SUCCEEDED(ole.createInstance(kAccPropServicesClass, nullptr, CLSCTX_INPROC_SERVER,
                                     kAccPropServicesInterface, properties_.put_void()))) {
        VARIANT polite{};
        polite.vt = VT_I4;
        polite.lVal = kLivePolite;
        properties_->SetHwndProp(hwnd_, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                 kLiveSettingProperty, polite);
    } else {
        properties_.reset();
    }

    if (uiaGiven_) {
        return;
    }
    // Only from System32, never a DLL of that name beside the program.
    const HMODULE uia =
        LoadLibraryExW(L"uiautomationcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (uia != nullptr) {
        uia_.raiseNotification =
            Lookup<UiaFunctions::RaiseNotification>(uia, "UiaRaiseNotificationEvent");
        uia_.hostProvider = Lookup<UiaFunctions::HostProvider>(uia, "UiaHostProviderFromHwnd");
        uia_.disconnect = Lookup<UiaFunctions::Disconnect>(uia, "UiaDisconnectProvider");
        uia_.clientsListening =
            Lookup<UiaFunctions::ClientsListening>(uia, "UiaClientsAreListening");
    }
}

void NewsRegion::DisconnectProvider() {
    if (provider_ && uia_.disconnect != nullptr) {
        uia_.disconnect(provider_.get());
    }
    provider_.reset();
}

void NewsRegion::Disconnect() {
    if (properties_ && hwnd_ != nullptr) {
        MSAAPROPID live = kLiveSettingProperty;
        properties_->ClearHwndProps(hwnd_, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, &live,
                                    1);
    }
    properties_.reset();
    DisconnectProvider();
    // The news window goes with its parent; no news may make one after that.
    hwnd_ = nullptr;
    parent_ = nullptr;
}

void NewsRegion::UseUia(const UiaFunctions& functions) {
    uiaGiven_ = true;
    provider_.reset();
    uia_ = functions;
}

void NewsRegion::Tell(std::wstring_view news) {
    if (hwnd_ == nullptr) {
        BOOL screenReader = FALSE;
        if (!SystemParametersInfoW(SPI_GETSCREENREADER, 0, &screenReader, 0) || !screenReader ||
            !MakeWindow()) {
            return;
        }
    }
    if (!prepared_) {
        Prepare();
    }
    const std::wstring text(news);
    SetWindowTextW(hwnd_, text.c_str());  // the object's name, which a reader reads
    if (!Notify(text.c_str())) {
        NotifyWinEvent(EVENT_OBJECT_LIVEREGIONCHANGED, hwnd_, OBJID_CLIENT, CHILDID_SELF);
    }
}

// The notification, where it can go out: false leaves the news to the live region's event.
// With no UI Automation client listening, only Active Accessibility readers can be there.
bool NewsRegion::Notify(const wchar_t* news) {
    if (uia_.raiseNotification == nullptr || uia_.hostProvider == nullptr ||
        (uia_.clientsListening != nullptr && !uia_.clientsListening())) {
        return false;
    }
    if (!provider_ && FAILED(uia_.hostProvider(hwnd_, provider_.put()))) {
        provider_.reset();
        return false;
    }
    if (!OleFunctions().HasStrings()) {
        return false;
    }
    const unique_bstr text(OleFunctions().allocString(news));
    const unique_bstr activity(OleFunctions().allocString(kNewsActivity));
    const HRESULT result =
        text && activity
            ? uia_.raiseNotification(provider_.get(), kNotificationActionCompleted,
                                     kNotificationImportantMostRecent, text.get(), activity.get())
            : E_OUTOFMEMORY;
    return SUCCEEDED(result);
}

}  // namespace orvanel::runtime::win32
