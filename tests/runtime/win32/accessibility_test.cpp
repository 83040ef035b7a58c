// What a screen reader gets from the window through Active Accessibility, as Windows' standard
// objects make it of the window texts: the passage shown as the label's name, and the title as
// the window's. Wine's oleacc has no menu object (OBJID_MENU answers E_NOTIMPL) and no name for
// a window object, so the menu's names are checked as its strings (window_test.cpp), and the
// title through the window's client object, which carries the same text.

#include <oleacc.h>
#include <uiautomationcore.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "runtime/text.h"
#include "runtime/win32/win32_handles.h"
#include "tests/runtime/win32/program.h"

namespace orvanel::win32_tests {
namespace {

using Accessible = runtime::win32::com_ptr<IAccessible>;

// __uuidof, not IID_IAccessible: MinGW's oleacc import library takes that for a function.
Accessible AccessibleOf(HWND hwnd, LONG object) {
    Accessible accessible;
    const HRESULT result = AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(object),
                                                      __uuidof(IAccessible), accessible.put_void());
    EXPECT_EQ(result, S_OK);
    if (FAILED(result)) {
        accessible.reset();
    }
    return accessible;
}

// A BSTR's text, which may hold any character, a null among them.
std::u16string BstrText(BSTR text) {
    return runtime::FromWide(std::wstring_view(text, SysStringLen(text)));
}

VARIANT Self() {
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    return self;
}

// The object's name; an object without one (S_FALSE) has the empty name.
std::u16string NameOf(IAccessible& accessible) {
    runtime::win32::unique_bstr name;
    const HRESULT result = accessible.get_accName(Self(), name.put());
    EXPECT_TRUE(result == S_OK || result == S_FALSE) << std::hex << result;
    return name ? BstrText(name.get()) : std::u16string();
}

// The system's screen-reader flag on while it lives, as a running screen reader sets it, then as
// it was. Only for this session: nothing goes into the prefix's settings (no SPIF_UPDATEINIFILE),
// and the backend's prefix and wineserver are the run's own.
class ScreenReaderOn {
public:
    ScreenReaderOn() {
        SystemParametersInfoW(SPI_GETSCREENREADER, 0, &before_, 0);
        EXPECT_TRUE(SystemParametersInfoW(SPI_SETSCREENREADER, TRUE, nullptr, 0));
        BOOL now = FALSE;
        EXPECT_TRUE(SystemParametersInfoW(SPI_GETSCREENREADER, 0, &now, 0) && now);
    }
    ~ScreenReaderOn() {
        SystemParametersInfoW(SPI_SETSCREENREADER, static_cast<UINT>(before_), nullptr, 0);
    }
    ScreenReaderOn(const ScreenReaderOn&) = delete;
    ScreenReaderOn& operator=(const ScreenReaderOn&) = delete;

private:
    BOOL before_ = FALSE;
};

// The form's child windows, top first.
std::vector<HWND> ChildrenOf(HWND parent) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
    }
    return children;
}

class AccessibilityTest : public testing::Test {
protected:
    static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    static void TearDownTestSuite() { CoUninitialize(); }

    std::unique_ptr<Program> program_ = std::make_unique<Program>();
    Accessible label_ = AccessibleOf(program_->label(), OBJID_CLIENT);
    Accessible window_ = AccessibleOf(program_->hwnd(), OBJID_CLIENT);
};

TEST_F(AccessibilityTest, LabelIsNamedByThePassageShown) {
    ASSERT_TRUE(label_);
    EXPECT_EQ(NameOf(*label_), OpeningCaption);

    program_->Click();
    const int drawn = DrawnNumber(program_->title());
    ASSERT_NE(drawn, 0);
    EXPECT_EQ(NameOf(*label_), CaptionOf(drawn));

    program_->Command(Form1::mnuPrev);  // the draw before the first: a blank label
    ASSERT_EQ(program_->caption(), u"");
    EXPECT_EQ(NameOf(*label_), u"");

    program_->Command(Form1::mnuSpin);
    const int spun = DrawnNumber(program_->title());
    ASSERT_NE(spun, 0);
    EXPECT_EQ(NameOf(*label_), CaptionOf(spun));
}

TEST_F(AccessibilityTest, LongestPassageIsReadWhole) {
    ASSERT_TRUE(label_);
    std::u16string_view longest;
    for (int16_t number = 1; number <= PassageCount; ++number) {
        longest = std::max(longest, PassageTable(number),
                           [](auto a, auto b) { return a.size() < b.size(); });
    }
    program_->window().Label1().SetCaption(longest);
    EXPECT_EQ(NameOf(*label_), longest);
}

// A screen reader walks from the window to its first child, the label; the second is the news
// it is told, which has no size.
TEST_F(AccessibilityTest, LabelIsTheWindowsFirstChild) {
    ASSERT_TRUE(window_);
    const ScreenReaderOn reader;
    program_->Click();  // the first news a reader hears makes the news window
    Pump();
    ASSERT_NE(program_->news(), nullptr);
    VARIANT children[3];
    LONG count = 0;
    ASSERT_TRUE(SUCCEEDED(AccessibleChildren(window_.get(), 0, 3, children, &count)));
    ASSERT_EQ(count, 2);
    VariantClear(&children[1]);
    ASSERT_EQ(children[0].vt, VT_DISPATCH);
    Accessible child;
    if (FAILED(children[0].pdispVal->QueryInterface(__uuidof(IAccessible), child.put_void()))) {
        child.reset();
    }
    VariantClear(&children[0]);
    ASSERT_TRUE(child);
    HWND hwnd = nullptr;
    EXPECT_EQ(WindowFromAccessibleObject(child.get(), &hwnd), S_OK);
    EXPECT_EQ(hwnd, program_->label());
}

TEST_F(AccessibilityTest, WindowIsNamedByItsTitle) {
    ASSERT_TRUE(window_);
    EXPECT_EQ(NameOf(*window_), kOpeningTitle);
    program_->Click();
    ASSERT_NE(DrawnNumber(program_->title()), 0);
    EXPECT_EQ(NameOf(*window_), program_->title());
}

// What a WinEvent hook hears as a live region changes: the changed object's name, as a screen
// reader reads it from the event.
std::vector<std::u16string>& LiveNews() {
    static std::vector<std::u16string> news;
    return news;
}

void CALLBACK OnLiveRegionChanged(HWINEVENTHOOK /*hook*/, DWORD /*event*/, HWND hwnd, LONG object,
                                  LONG child, DWORD /*thread*/, DWORD /*time*/) {
    Accessible accessible;
    VARIANT item;
    VariantInit(&item);
    if (FAILED(AccessibleObjectFromEvent(hwnd, static_cast<DWORD>(object),
                                         static_cast<DWORD>(child), accessible.put(), &item))) {
        LiveNews().emplace_back(u"(no object)");
        return;
    }
    LiveNews().push_back(NameOf(*accessible));
}

TEST_F(AccessibilityTest, EachPassageAndTheOpeningOneGoOutAsALiveRegionChangeOnce) {
    program_.reset();
    const ScreenReaderOn reader;
    LiveNews().clear();
    const HWINEVENTHOOK hook =
        SetWinEventHook(EVENT_OBJECT_LIVEREGIONCHANGED, EVENT_OBJECT_LIVEREGIONCHANGED, nullptr,
                        OnLiveRegionChanged, GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    program_ = std::make_unique<Program>();
    Pump();
    program_->Click();
    Pump();
    const int drawn = DrawnNumber(program_->title());
    program_->Command(Form1::mnuPrev);  // the draw before the first: a blank label
    Pump();
    program_->Command(Form1::mnuSpin);
    Pump();
    const int spun = DrawnNumber(program_->title());
    UnhookWinEvent(hook);

    const auto numbered = [](int number) {
        return CaptionOf(number) + u" Number " + runtime::FromUtf8(std::to_string(number)) + u".";
    };
    EXPECT_EQ(LiveNews(),
              (std::vector<std::u16string>{std::u16string(OpeningCaption), numbered(drawn),
                                           u"Blank.", numbered(spun)}));
}

// A notification as a stand-in for UiaRaiseNotificationEvent hears it, with the host provider
// Wine's uiautomationcore gives; Wine has no UiaRaiseNotificationEvent of its own.
struct Notification {
    bool provider;
    int kind;
    int processing;
    std::u16string text;
    std::u16string activity;
    friend bool operator==(const Notification&, const Notification&) = default;
};

// uiautomationcore.dll's own function, or nullptr; MinGW has no import library for it.
template <typename Function>
Function UiaFunction(const char* name) {
    static const HMODULE module = LoadLibraryW(L"uiautomationcore.dll");
    return module == nullptr
               ? nullptr
               : reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

struct FakeUia {
    static inline std::vector<Notification> heard;
    static inline HRESULT answer = S_OK;
    static inline BOOL listening = TRUE;

    static std::u16string Text(BSTR text) { return text == nullptr ? u"(none)" : BstrText(text); }
    static HRESULT WINAPI Raise(IRawElementProviderSimple* provider, int kind, int processing,
                                BSTR text, BSTR activity) {
        heard.push_back({provider != nullptr, kind, processing, Text(text), Text(activity)});
        return answer;
    }
    static BOOL WINAPI Listening() { return listening; }
    static runtime::win32::UiaFunctions Functions() {
        runtime::win32::UiaFunctions functions;
        functions.raiseNotification = Raise;
        functions.hostProvider =
            UiaFunction<runtime::win32::UiaFunctions::HostProvider>("UiaHostProviderFromHwnd");
        functions.disconnect =
            UiaFunction<runtime::win32::UiaFunctions::Disconnect>("UiaDisconnectProvider");
        functions.clientsListening = Listening;
        return functions;
    }
};

// Exactly one of the two events per piece of news: a notification where UI Automation clients
// listen and it goes out, else the live region's change. The news after each case, with no
// notification to be had, is the barrier: its live region change comes after any of the case's.
TEST_F(AccessibilityTest, EachNewsGoesOutByOneEventOnly) {
    const ScreenReaderOn reader;
    struct Case {
        const char* name;
        BOOL listening;
        HRESULT answer;
        bool notified;
        bool live;
    };
    const Case cases[] = {
        {"a notification that goes out", TRUE, S_OK, true, false},
        {"a notification the system refuses", TRUE, E_NOTIMPL, true, true},
        {"no UI Automation client", FALSE, S_OK, false, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        FakeUia::heard.clear();
        FakeUia::answer = test.answer;
        FakeUia::listening = test.listening;
        program_->window().ScreenReaderNews().UseUia(FakeUia::Functions());
        LiveNews().clear();
        const HWINEVENTHOOK hook =
            SetWinEventHook(EVENT_OBJECT_LIVEREGIONCHANGED, EVENT_OBJECT_LIVEREGIONCHANGED, nullptr,
                            OnLiveRegionChanged, GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
        ASSERT_NE(hook, nullptr);
        program_->Click();
        Pump();
        const Accessible told = AccessibleOf(program_->news(), OBJID_CLIENT);
        ASSERT_TRUE(told);
        const std::u16string drawn = NameOf(*told);
        program_->window().ScreenReaderNews().UseUia({});
        program_->window().Announce(u"Barrier.");
        Pump();
        UnhookWinEvent(hook);

        ASSERT_NE(DrawnNumber(program_->title()), 0);
        // NotificationKind_ActionCompleted, NotificationProcessing_ImportantMostRecent.
        std::vector<Notification> notified;
        if (test.notified) {
            notified.push_back({true, 2, 1, drawn, u"Orvanel.News"});
        }
        EXPECT_EQ(FakeUia::heard, notified);
        std::vector<std::u16string> live;
        if (test.live) {
            live.push_back(drawn);
        }
        live.emplace_back(u"Barrier.");
        EXPECT_EQ(LiveNews(), live);
    }
}

// With a screen reader running the news sets up its services: COM, the live region's mark and
// uiautomationcore. Wine refuses the mark and has no notification; the news still goes out.
TEST_F(AccessibilityTest, NewsGoesOutWithAScreenReaderRunning) {
    program_.reset();
    const ScreenReaderOn reader;
    program_ = std::make_unique<Program>();
    LiveNews().clear();
    const HWINEVENTHOOK hook =
        SetWinEventHook(EVENT_OBJECT_LIVEREGIONCHANGED, EVENT_OBJECT_LIVEREGIONCHANGED, nullptr,
                        OnLiveRegionChanged, GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    program_->Click();
    Pump();
    UnhookWinEvent(hook);
    program_.reset();  // the services let go as the window goes

    ASSERT_EQ(LiveNews().size(), 1u);
    EXPECT_NE(LiveNews()[0].find(u" Number "), std::u16string::npos) << "a passage, numbered";
}

// Without a screen reader the news makes no window (a STATIC would load comctl32 at every start)
// and raises no event. The barrier: a reader starts, and the next news is the first event heard,
// from a window made then, below the label.
TEST_F(AccessibilityTest, NoScreenReaderNoNewsWindowAndNoEvent) {
    program_.reset();
    LiveNews().clear();
    const HWINEVENTHOOK hook =
        SetWinEventHook(EVENT_OBJECT_LIVEREGIONCHANGED, EVENT_OBJECT_LIVEREGIONCHANGED, nullptr,
                        OnLiveRegionChanged, GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    program_ = std::make_unique<Program>();  // the opening news
    Pump();
    program_->Click();
    Pump();
    ASSERT_NE(DrawnNumber(program_->title()), 0);
    EXPECT_EQ(program_->news(), nullptr);
    EXPECT_EQ(ChildrenOf(program_->hwnd()), std::vector<HWND>{program_->label()});

    {
        const ScreenReaderOn reader;
        program_->window().Announce(u"Barrier.");
        Pump();
    }
    UnhookWinEvent(hook);
    EXPECT_EQ(LiveNews(), std::vector<std::u16string>{u"Barrier."});
    ASSERT_NE(program_->news(), nullptr);
    EXPECT_EQ(ChildrenOf(program_->hwnd()),
              (std::vector<HWND>{program_->label(), program_->news()}));
}

}  // namespace
}  // namespace orvanel::win32_tests
