// What a screen reader gets from the window: the label as the focused element, a UI Automation
// text named by the passage whose Text pattern reads the lines the label draws; the title as the
// window's name; each news told once, from the label, by one event. Wine's oleacc has no menu
// object (OBJID_MENU answers E_NOTIMPL) and no name for a window object, so the menu's names are
// checked as its strings (window_test.cpp), and the title through the window's client object,
// which carries the same text. Wine's UI Automation client reads an element's properties but has
// no control patterns (UiaGetPatternProvider is not there), so the Text pattern is called on the
// label's element itself, as UI Automation would call it.

#include <oleacc.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/text.h"
#include "runtime/win32/win32_accessibility.h"
#include "runtime/win32/win32_handles.h"
#include "tests/runtime/win32/program.h"

namespace orvanel::win32_tests {
namespace {

using runtime::win32::com_ptr;
using runtime::win32::ITextProvider;
using runtime::win32::ITextRangeProvider;
using runtime::win32::TextUnit;
using Accessible = com_ptr<IAccessible>;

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

// A BSTR's text, which may hold any character, a null among them; "(none)" for no BSTR.
std::u16string BstrText(BSTR text) {
    return text == nullptr ? u"(none)"
                           : runtime::FromWide(std::wstring_view(text, SysStringLen(text)));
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

// What a WinEvent hook hears while it lives, in this process: the window came to the front, an
// object took the focus, a live region changed; each with the object's name as a screen reader
// reads it from the event.
struct Heard {
    DWORD event;
    HWND hwnd;
    std::u16string name;
    friend bool operator==(const Heard&, const Heard&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Heard& heard) {
        return out << std::hex << heard.event << " " << heard.hwnd << " \""
                   << runtime::ToUtf8(heard.name) << "\"";
    }
};

// A screen reader's way of hearing, asking each event's object for its name, is itself a
// client's asking; a watch that is told not to ask leaves the names empty.
class EventWatch {
public:
    explicit EventWatch(bool names = true) {
        heard_.clear();
        names_ = names;
        for (const DWORD event : {DWORD{EVENT_SYSTEM_FOREGROUND}, DWORD{EVENT_OBJECT_FOCUS},
                                  DWORD{EVENT_OBJECT_LIVEREGIONCHANGED}}) {
            hooks_.push_back(SetWinEventHook(event, event, nullptr, &Hear, GetCurrentProcessId(), 0,
                                             WINEVENT_OUTOFCONTEXT));
            EXPECT_NE(hooks_.back(), nullptr);
        }
    }
    ~EventWatch() {
        for (const HWINEVENTHOOK hook : hooks_) {
            UnhookWinEvent(hook);
        }
    }
    EventWatch(const EventWatch&) = delete;
    EventWatch& operator=(const EventWatch&) = delete;

    // What was heard of these windows, in order; only events of one kind, where one is given.
    static std::vector<Heard> Of(std::initializer_list<HWND> windows, DWORD event = 0) {
        std::vector<Heard> of;
        std::copy_if(heard_.begin(), heard_.end(), std::back_inserter(of), [&](const Heard& h) {
            return (event == 0 || h.event == event) &&
                   std::find(windows.begin(), windows.end(), h.hwnd) != windows.end();
        });
        return of;
    }

private:
    static void CALLBACK Hear(HWINEVENTHOOK /*hook*/, DWORD event, HWND hwnd, LONG object,
                              LONG child, DWORD /*thread*/, DWORD /*time*/) {
        Accessible accessible;
        VARIANT item;
        VariantInit(&item);
        if (!names_) {
            heard_.push_back({event, hwnd, u""});
        } else if (FAILED(AccessibleObjectFromEvent(hwnd, static_cast<DWORD>(object),
                                                    static_cast<DWORD>(child), accessible.put(),
                                                    &item))) {
            heard_.push_back({event, hwnd, u"(no object)"});
        } else {
            heard_.push_back({event, hwnd, NameOf(*accessible)});
        }
    }

    static inline std::vector<Heard> heard_;
    static inline bool names_ = true;
    std::vector<HWINEVENTHOOK> hooks_;
};

Heard Focus(HWND hwnd, std::u16string_view name) {
    return {EVENT_OBJECT_FOCUS, hwnd, std::u16string(name)};
}
Heard Live(HWND hwnd, std::u16string_view name) {
    return {EVENT_OBJECT_LIVEREGIONCHANGED, hwnd, std::u16string(name)};
}

// uiautomationcore.dll's own function, or nullptr; MinGW has no import library for it.
template <typename Function>
Function UiaFunction(const char* name) {
    static const HMODULE module = LoadLibraryW(L"uiautomationcore.dll");
    return module == nullptr
               ? nullptr
               : reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Stand-ins for uiautomationcore's events, as a test sets them, with Wine's own host provider.
// Wine has no UiaRaiseNotificationEvent of its own, and its UiaClientsAreListening says no.
struct Raised {
    IRawElementProviderSimple* provider;
    int kind;
    int processing;
    std::u16string text;
    std::u16string activity;
    friend bool operator==(const Raised&, const Raised&) = default;
};

struct FakeUia {
    static inline std::vector<Raised> notifications;
    static inline std::vector<IRawElementProviderSimple*> liveRegions;
    static inline HRESULT notificationAnswer = S_OK;
    static inline HRESULT liveRegionAnswer = S_OK;
    static inline BOOL listening = TRUE;

    static HRESULT WINAPI Notify(IRawElementProviderSimple* provider, int kind, int processing,
                                 BSTR text, BSTR activity) {
        notifications.push_back({provider, kind, processing, BstrText(text), BstrText(activity)});
        return notificationAnswer;
    }
    static HRESULT WINAPI RaiseEvent(IRawElementProviderSimple* provider, EVENTID id) {
        EXPECT_EQ(id, runtime::win32::kLiveRegionChangedEvent);
        liveRegions.push_back(provider);
        return liveRegionAnswer;
    }
    static BOOL WINAPI Listening() { return listening; }
    static runtime::win32::UiaFunctions Functions(BOOL listen, HRESULT notification = S_OK,
                                                  HRESULT liveRegion = S_OK) {
        notifications.clear();
        liveRegions.clear();
        listening = listen;
        notificationAnswer = notification;
        liveRegionAnswer = liveRegion;
        runtime::win32::UiaFunctions functions;
        functions.raiseNotification = Notify;
        functions.raiseEvent = RaiseEvent;
        functions.hostProvider =
            UiaFunction<runtime::win32::UiaFunctions::HostProvider>("UiaHostProviderFromHwnd");
        functions.returnProvider = UiaFunction<runtime::win32::UiaFunctions::ReturnProvider>(
            "UiaReturnRawElementProvider");
        functions.disconnect =
            UiaFunction<runtime::win32::UiaFunctions::Disconnect>("UiaDisconnectProvider");
        functions.clientsListening = Listening;
        return functions;
    }
};

std::u16string Numbered(int number) {
    return CaptionOf(number) + u" Number " + runtime::FromUtf8(std::to_string(number)) + u".";
}

class AccessibilityTest : public testing::Test {
protected:
    static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    static void TearDownTestSuite() { CoUninitialize(); }

    runtime::win32::LabelAccessibility& accessibility() {
        return program_->window().Label1().Accessibility();
    }
    IRawElementProviderSimple& element() {
        IRawElementProviderSimple* element = accessibility().Element();
        EXPECT_NE(element, nullptr);
        return *element;
    }
    com_ptr<ITextProvider> text() {
        com_ptr<IUnknown> pattern;
        EXPECT_EQ(element().GetPatternProvider(runtime::win32::kTextPattern, pattern.put()), S_OK);
        com_ptr<ITextProvider> text;
        if (!pattern ||
            FAILED(pattern->QueryInterface(runtime::win32::kIidTextProvider, text.put_void()))) {
            ADD_FAILURE() << "no Text pattern";
        }
        return text;
    }
    com_ptr<ITextRangeProvider> document() {
        com_ptr<ITextRangeProvider> range;
        if (const com_ptr<ITextProvider> pattern = text()) {
            EXPECT_EQ(pattern->get_DocumentRange(range.put()), S_OK);
        }
        return range;
    }
    // The caption in the label, painted.
    void Show(std::u16string_view caption) {
        program_->window().Label1().SetCaption(caption);
        UpdateWindow(program_->label());
    }

    std::unique_ptr<Program> program_ = std::make_unique<Program>();
    Accessible label_ = AccessibleOf(program_->label(), OBJID_CLIENT);
    Accessible window_ = AccessibleOf(program_->hwnd(), OBJID_CLIENT);
};

std::u16string TextOf(ITextRangeProvider& range, int maxLength = -1) {
    runtime::win32::unique_bstr text;
    EXPECT_EQ(range.GetText(maxLength, text.put()), S_OK);
    return BstrText(text.get());
}

// A range's rectangles on the screen, as a client reads them: left, top, width, height.
std::vector<RECT> RectanglesOf(ITextRangeProvider& range) {
    SAFEARRAY* array = nullptr;
    EXPECT_EQ(range.GetBoundingRectangles(&array), S_OK);
    std::vector<RECT> rectangles;
    if (array == nullptr) {
        ADD_FAILURE() << "no array";
        return rectangles;
    }
    double* values = nullptr;
    SafeArrayAccessData(array, reinterpret_cast<void**>(&values));
    const ULONG count = array->rgsabound[0].cElements;
    EXPECT_EQ(count % 4, 0u);
    for (ULONG i = 0; i + 3 < count; i += 4) {
        const auto at = [&](ULONG k) { return std::lround(values[i + k]); };
        rectangles.push_back({at(0), at(1), at(0) + at(2), at(1) + at(3)});
    }
    SafeArrayUnaccessData(array);
    SafeArrayDestroy(array);
    return rectangles;
}

com_ptr<ITextRangeProvider> Clone(ITextRangeProvider& range) {
    com_ptr<ITextRangeProvider> clone;
    EXPECT_EQ(range.Clone(clone.put()), S_OK);
    return clone;
}

// The document's lines as a reader walks them: the first line, then a move by a line at a time.
struct ReadLine {
    std::u16string text;
    std::vector<RECT> rectangles;
};
std::vector<ReadLine> LinesOf(ITextRangeProvider& document) {
    const com_ptr<ITextRangeProvider> line = Clone(document);
    std::vector<ReadLine> lines;
    if (!line) {
        return lines;
    }
    EXPECT_EQ(line->MoveEndpointByRange(runtime::win32::TextPatternRangeEndpoint_End, line.get(),
                                        runtime::win32::TextPatternRangeEndpoint_Start),
              S_OK);
    EXPECT_EQ(line->ExpandToEnclosingUnit(runtime::win32::TextUnit_Line), S_OK);
    for (int moved = 1; moved == 1 && lines.size() < 100;) {
        lines.push_back({TextOf(*line), RectanglesOf(*line)});
        EXPECT_EQ(line->Move(runtime::win32::TextUnit_Line, 1, &moved), S_OK);
    }
    return lines;
}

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

TEST_F(AccessibilityTest, WindowIsNamedByItsTitle) {
    ASSERT_TRUE(window_);
    EXPECT_EQ(NameOf(*window_), kOpeningTitle);
    program_->Click();
    ASSERT_NE(DrawnNumber(program_->title()), 0);
    EXPECT_EQ(NameOf(*window_), program_->title());
}

// The label is all there is in the window, a screen reader running and news told: no object of
// no size, and none hidden, which a reader would find and a sighted user never see.
TEST_F(AccessibilityTest, TheWindowHoldsNothingASightedUserCannotSee) {
    ASSERT_TRUE(window_);
    const ScreenReaderOn reader;
    program_->Click();
    program_->Command(Form1::mnuSpin);
    Pump();
    EXPECT_EQ(ChildrenOf(program_->hwnd()), std::vector<HWND>{program_->label()});
    for (const HWND child : ChildrenOf(program_->hwnd())) {
        RECT rect{};
        GetClientRect(child, &rect);
        EXPECT_TRUE(IsWindowVisible(child));
        EXPECT_FALSE(IsRectEmpty(&rect));
    }
    VARIANT children[2];
    LONG count = 0;
    ASSERT_TRUE(SUCCEEDED(AccessibleChildren(window_.get(), 0, 2, children, &count)));
    ASSERT_EQ(count, 1);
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

// Focus that comes back to the window goes to the label at once: a screen reader hears the
// window's name, then the passage, and never the window's own focus. Under Wine the window
// manager may hand the focus round once more, late, after the windows' mapping: each time to the
// label, named by the passage. The barrier: a news told after.
TEST_F(AccessibilityTest, FocusComingBackToTheWindowIsThePassages) {
    EXPECT_EQ(GetFocus(), program_->label());
    const runtime::win32::unique_hwnd window(CreateWindowExW(0, L"STATIC", L"Other",
                                                             WS_POPUP | WS_VISIBLE, 0, 0, 50, 50,
                                                             nullptr, nullptr, nullptr, nullptr));
    const HWND other = window.get();
    ASSERT_NE(other, nullptr);
    // Activations within the thread, which take effect at once; the window manager's late one
    // may take the focus back while the messages are handled, and is outlasted.
    for (int tries = 0; tries < 10 && (tries == 0 || GetActiveWindow() != other); ++tries) {
        SetActiveWindow(other);
        ASSERT_EQ(GetActiveWindow(), other);
        Pump();
    }
    ASSERT_EQ(GetActiveWindow(), other);
    {
        const EventWatch watch;
        SetActiveWindow(program_->hwnd());
        ASSERT_EQ(GetFocus(), program_->label());
        Pump();
        const ScreenReaderOn reader;
        accessibility().UseUia(FakeUia::Functions(FALSE));
        program_->window().Announce(u"Barrier.");
        Pump();
        std::vector<Heard> heard = EventWatch::Of({program_->hwnd(), program_->label()});
        std::erase_if(heard, [&](const Heard& h) {
            return h.event == EVENT_SYSTEM_FOREGROUND && h.hwnd == program_->hwnd();
        });
        ASSERT_GE(heard.size(), 2u);
        EXPECT_EQ(heard.back(), Live(program_->label(), OpeningCaption));
        heard.pop_back();
        for (const Heard& focus : heard) {
            EXPECT_EQ(focus, Focus(program_->label(), OpeningCaption));
        }
    }
}

// From the start with a screen reader running: the opening passage by the label's focus, once,
// and each passage after by its news, once; SPIN's once, at its end. Wine 8 raises no focus
// event for a thread's first focus (none had it before), which Windows raises: the label's
// having the focus, named by the opening passage, is what Wine can show of it, and that no news
// tells the opening passage.
TEST_F(AccessibilityTest, EachPassageIsHeardOnceTheOpeningOneAsTheFocus) {
    program_.reset();
    const ScreenReaderOn reader;
    const EventWatch watch;
    program_ = std::make_unique<Program>();
    accessibility().UseUia(FakeUia::Functions(FALSE));
    Pump();
    const HWND label = program_->label();
    EXPECT_EQ(GetFocus(), label);
    EXPECT_EQ(program_->caption(), OpeningCaption);
    program_->Click();
    Pump();
    const int drawn = DrawnNumber(program_->title());
    program_->Command(Form1::mnuPrev);  // the draw before the first: a blank label
    Pump();
    program_->Command(Form1::mnuSpin);
    Pump();
    const int spun = DrawnNumber(program_->title());

    // The focus, each time the window manager hands it round, is the label's, never the form's.
    for (const Heard& focus : EventWatch::Of({program_->hwnd(), label}, EVENT_OBJECT_FOCUS)) {
        EXPECT_EQ(focus.hwnd, label);
    }
    EXPECT_EQ(EventWatch::Of({program_->hwnd(), label}, EVENT_OBJECT_LIVEREGIONCHANGED),
              (std::vector<Heard>{Live(label, CaptionOf(drawn)), Live(label, u""),
                                  Live(label, CaptionOf(spun))}));
}

// The news as a notification says what changed: the passage and its number, "Blank." for the
// blank label; from the label's own element, once for each, SPIN's once.
TEST_F(AccessibilityTest, EachNewsIsNotifiedFromTheLabelOnce) {
    const ScreenReaderOn reader;
    accessibility().UseUia(FakeUia::Functions(TRUE));
    program_->Click();
    const int drawn = DrawnNumber(program_->title());
    program_->Command(Form1::mnuPrev);
    program_->Command(Form1::mnuSpin);
    const int spun = DrawnNumber(program_->title());
    Pump();
    IRawElementProviderSimple* const label = &element();
    // NotificationKind_ActionCompleted, NotificationProcessing_ImportantMostRecent.
    const auto raised = [&](std::u16string text) {
        return Raised{label, 2, 1, std::move(text), u"Orvanel.News"};
    };
    EXPECT_EQ(
        FakeUia::notifications,
        (std::vector<Raised>{raised(Numbered(drawn)), raised(u"Blank."), raised(Numbered(spun))}));
    EXPECT_TRUE(FakeUia::liveRegions.empty());
}

// Exactly one event per news, from the label: a notification where UI Automation clients
// listen and it goes out, else UI Automation's live region change, else the WinEvent. The news
// after each case, with no UI Automation at all, is the barrier: its WinEvent comes after any
// of the case's.
TEST_F(AccessibilityTest, EachNewsGoesOutByOneEventOnly) {
    const ScreenReaderOn reader;
    struct Case {
        const char* name;
        BOOL listening;
        HRESULT notification;
        HRESULT liveRegion;
        std::size_t notifications;
        std::size_t liveRegions;
        std::size_t winEvents;
    };
    const Case cases[] = {
        {"a notification that goes out", TRUE, S_OK, S_OK, 1, 0, 0},
        {"a notification the system refuses", TRUE, E_NOTIMPL, S_OK, 1, 1, 0},
        {"neither UI Automation event goes out", TRUE, E_NOTIMPL, E_FAIL, 1, 1, 1},
        {"no UI Automation client", FALSE, S_OK, S_OK, 0, 0, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        accessibility().UseUia(
            FakeUia::Functions(test.listening, test.notification, test.liveRegion));
        const EventWatch watch;
        program_->Click();
        Pump();
        accessibility().UseUia({});
        program_->window().Announce(u"Barrier.");
        Pump();

        const std::u16string caption = program_->caption();
        EXPECT_EQ(FakeUia::notifications.size(), test.notifications);
        EXPECT_EQ(FakeUia::liveRegions.size(), test.liveRegions);
        for (IRawElementProviderSimple* provider : FakeUia::liveRegions) {
            EXPECT_EQ(provider, &element());
        }
        EXPECT_EQ(EventWatch::Of({program_->label()}, EVENT_OBJECT_LIVEREGIONCHANGED),
                  std::vector<Heard>(test.winEvents + 1, Live(program_->label(), caption)));
    }
}

// With a screen reader running the news sets up its services, Wine's own uiautomationcore
// among them, and still goes out: Wine has no notification and no UI Automation client
// listening, so as the WinEvent.
TEST_F(AccessibilityTest, NewsGoesOutWithAScreenReaderRunning) {
    program_.reset();
    const ScreenReaderOn reader;
    program_ = std::make_unique<Program>();
    const EventWatch watch;
    program_->Click();
    Pump();
    EXPECT_TRUE(accessibility().Prepared());
    EXPECT_EQ(EventWatch::Of({program_->label()}, EVENT_OBJECT_LIVEREGIONCHANGED),
              std::vector<Heard>{Live(program_->label(), program_->caption())});
    program_.reset();  // the services let go as the window goes
}

// Without a screen reader and without a client asking, nothing is had (uiautomationcore, COM,
// the element) and no news goes out. The barrier: a reader starts, and the next news is the
// first event heard. The watch asks no object, as a screen reader would.
TEST_F(AccessibilityTest, NoScreenReaderNothingHadAndNothingTold) {
    program_.reset();
    const EventWatch watch(false);
    program_ = std::make_unique<Program>();
    program_->Click();
    Pump();
    ASSERT_NE(DrawnNumber(program_->title()), 0);
    EXPECT_FALSE(accessibility().Prepared());
    {
        const ScreenReaderOn reader;
        program_->window().Announce(u"Barrier.");
        Pump();
    }
    EXPECT_TRUE(accessibility().Prepared());
    const HWND label = program_->label();
    EXPECT_EQ(EventWatch::Of({label}, EVENT_OBJECT_LIVEREGIONCHANGED),
              std::vector<Heard>{Live(label, u"")});
}

// As Wine's own UI Automation client finds the label, through WM_GETOBJECT: a focused,
// focusable text named by the passage on show, a polite live region. The form leaves its
// object to the system.
TEST_F(AccessibilityTest, UiAutomationFindsTheLabelAFocusedTextNamedByThePassage) {
    using Node = void*;
    const auto nodeFromHandle = UiaFunction<HRESULT(WINAPI*)(HWND, Node*)>("UiaNodeFromHandle");
    const auto propertyOf =
        UiaFunction<HRESULT(WINAPI*)(Node, PROPERTYID, VARIANT*)>("UiaGetPropertyValue");
    const auto release = UiaFunction<BOOL(WINAPI*)(Node)>("UiaNodeRelease");
    ASSERT_TRUE(nodeFromHandle && propertyOf && release);
    EXPECT_EQ(SendMessageW(program_->hwnd(), WM_GETOBJECT, 0, runtime::win32::kUiaRootObjectId), 0);

    Node node = nullptr;
    ASSERT_EQ(nodeFromHandle(program_->label(), &node), S_OK);
    ASSERT_NE(node, nullptr);
    const auto property = [&](PROPERTYID id) {
        VARIANT value;
        VariantInit(&value);
        EXPECT_EQ(propertyOf(node, id, &value), S_OK) << id;
        return value;
    };
    const auto text = [&](PROPERTYID id) {
        VARIANT value = property(id);
        EXPECT_EQ(value.vt, VT_BSTR) << id;
        std::u16string found = value.vt == VT_BSTR ? BstrText(value.bstrVal) : u"";
        VariantClear(&value);
        return found;
    };
    const auto number = [&](PROPERTYID id) {
        const VARIANT value = property(id);
        EXPECT_TRUE(value.vt == VT_I4 || value.vt == VT_BOOL) << id;
        return value.vt == VT_BOOL ? (value.boolVal ? 1L : 0L) : value.lVal;
    };
    EXPECT_EQ(number(runtime::win32::kControlTypeProperty), runtime::win32::kTextControlType);
    EXPECT_EQ(text(runtime::win32::kNameProperty), OpeningCaption);
    EXPECT_EQ(number(runtime::win32::kHasKeyboardFocusProperty), 1);
    EXPECT_EQ(number(runtime::win32::kIsKeyboardFocusableProperty), 1);
    EXPECT_EQ(number(runtime::win32::kLiveSettingProperty), runtime::win32::kLivePolite);
    program_->Click();
    EXPECT_EQ(text(runtime::win32::kNameProperty), program_->caption());
    release(node);
    EXPECT_TRUE(accessibility().Prepared());
}

// The Text pattern's lines, as a reader walks them a line at a time, are the lines the label
// draws: each the width of the label at most, broken only at spaces, where the next word would
// not have fitted; one rectangle each on the screen, around its ink, while the label shows it,
// and none once the label's height cuts it off.
TEST_F(AccessibilityTest, TheTextPatternReadsTheLinesTheLabelDraws) {
    std::u16string_view longest;
    for (int16_t number = 1; number <= PassageCount; ++number) {
        longest = std::max(longest, PassageTable(number),
                           [](auto a, auto b) { return a.size() < b.size(); });
    }
    Show(longest);
    const com_ptr<ITextRangeProvider> all = document();
    ASSERT_TRUE(all);
    EXPECT_EQ(TextOf(*all), longest);
    const std::vector<ReadLine> lines = LinesOf(*all);
    ASSERT_GT(lines.size(), 3u);

    const runtime::win32::Win32Label& label = program_->window().Label1();
    const runtime::win32::unique_hdc_window dc(program_->label());
    const runtime::win32::unique_select_object font(dc.get(), label.Font());
    const auto width = [&](std::u16string_view text) {
        const std::wstring wide = runtime::ToWide(text);
        SIZE size{};
        GetTextExtentPoint32W(dc.get(), wide.c_str(), static_cast<int>(wide.size()), &size);
        return size.cx;
    };
    const auto inked = [](std::u16string text) {
        while (!text.empty() && text.back() == u' ') {
            text.pop_back();
        }
        return text;
    };
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc.get(), &metrics);
    const RECT client = program_->labelClient();
    RECT screen = client;
    MapWindowPoints(program_->label(), HWND_DESKTOP, reinterpret_cast<POINT*>(&screen), 2);

    std::u16string joined;
    std::vector<RECT> shown;  // in client coordinates
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(runtime::ToUtf8(lines[i].text));
        joined += lines[i].text;
        EXPECT_LE(width(inked(lines[i].text)), client.right);
        if (i + 1 < lines.size()) {
            EXPECT_EQ(lines[i].text.back(), u' ');
            const std::u16string& next = lines[i + 1].text;
            EXPECT_GT(width(lines[i].text + next.substr(0, next.find(u' '))), client.right);
        }
        const LONG top = static_cast<LONG>(i) * metrics.tmHeight;
        if (top >= client.bottom) {
            EXPECT_TRUE(lines[i].rectangles.empty()) << "a line the label cuts off";
            continue;
        }
        ASSERT_EQ(lines[i].rectangles.size(), 1u);
        RECT rect = lines[i].rectangles[0];
        RECT inside{};
        EXPECT_TRUE(IntersectRect(&inside, &rect, &screen) && EqualRect(&inside, &rect));
        EXPECT_EQ(rect.right - rect.left, width(inked(lines[i].text)));
        MapWindowPoints(HWND_DESKTOP, program_->label(), reinterpret_cast<POINT*>(&rect), 2);
        EXPECT_EQ(rect.top, top);
        shown.push_back(rect);
    }
    EXPECT_EQ(joined, longest);
    ASSERT_LT(shown.size(), lines.size()) << "the longest passage at this size overflows";

    // What the label draws: ink only within the lines' rectangles (a glyph may overhang its
    // advance by a pixel or two), and ink in each of them.
    const runtime::win32::unique_hdc picture(CreateCompatibleDC(dc.get()));
    std::uint32_t* bits = nullptr;
    const runtime::win32::unique_hbitmap bitmap =
        TopDownBitmap(picture.get(), SIZE{client.right, client.bottom}, bits);
    ASSERT_TRUE(bitmap && bits != nullptr);
    {
        const runtime::win32::unique_select_object selected(picture.get(), bitmap.get());
        SendMessageW(program_->label(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(picture.get()),
                     PRF_CLIENT);
        GdiFlush();
    }
    const COLORREF back = label.BackColor();
    const auto background = static_cast<std::uint32_t>((GetRValue(back) << 16) |
                                                       (GetGValue(back) << 8) | GetBValue(back));
    std::vector<bool> inkIn(shown.size());
    int stray = 0;
    for (LONG y = 0; y < client.bottom; ++y) {
        for (LONG x = 0; x < client.right; ++x) {
            if ((bits[y * client.right + x] & 0xffffff) == background) {
                continue;
            }
            bool within = false;
            for (std::size_t i = 0; i < shown.size(); ++i) {
                RECT around = shown[i];
                InflateRect(&around, 2, 0);
                if (PtInRect(&around, POINT{x, y})) {
                    within = true;
                    inkIn[i] = true;
                }
            }
            stray += within ? 0 : 1;
        }
    }
    EXPECT_EQ(stray, 0);
    EXPECT_EQ(std::count(inkIn.begin(), inkIn.end(), true),
              static_cast<std::ptrdiff_t>(shown.size()));

    // The visible range is the lines shown.
    SAFEARRAY* visible = nullptr;
    ASSERT_EQ(text()->GetVisibleRanges(&visible), S_OK);
    ASSERT_NE(visible, nullptr);
    ASSERT_EQ(visible->rgsabound[0].cElements, 1u);
    IUnknown* range = nullptr;
    LONG index = 0;
    ASSERT_EQ(SafeArrayGetElement(visible, &index, &range), S_OK);
    com_ptr<ITextRangeProvider> visibleRange;
    range->QueryInterface(runtime::win32::kIidTextRangeProvider, visibleRange.put_void());
    range->Release();
    SafeArrayDestroy(visible);
    ASSERT_TRUE(visibleRange);
    std::u16string shownText;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        shownText += lines[i].text;
    }
    EXPECT_EQ(TextOf(*visibleRange), shownText);
}

// A range's moves and expansions by each unit, from the document's range of one caption, and
// the rest a reader asks of a range.
TEST_F(AccessibilityTest, RangesMoveByTheirUnits) {
    Show(u"Alpha beta  gamma\u00a0delta");
    using runtime::win32::TextPatternRangeEndpoint_End;
    using runtime::win32::TextPatternRangeEndpoint_Start;
    using runtime::win32::TextUnit_Character;
    using runtime::win32::TextUnit_Document;
    using runtime::win32::TextUnit_Format;
    using runtime::win32::TextUnit_Line;
    using runtime::win32::TextUnit_Paragraph;
    using runtime::win32::TextUnit_Word;
    // The range at the document's start, empty, as a reader's cursor starts.
    const auto start = [](ITextRangeProvider& range) {
        range.MoveEndpointByRange(TextPatternRangeEndpoint_End, &range,
                                  TextPatternRangeEndpoint_Start);
    };
    const auto expand = [](TextUnit unit) {
        return [unit](ITextRangeProvider& range) {
            EXPECT_EQ(range.ExpandToEnclosingUnit(unit), S_OK);
            return 0;
        };
    };
    const auto expanded = [&](TextUnit unit) {
        return [&, unit](ITextRangeProvider& range) {
            start(range);
            return expand(unit)(range);
        };
    };
    struct Case {
        const char* name;
        std::function<int(ITextRangeProvider&)> act;  // what it returns, as moved
        std::u16string text;
        int moved;
    };
    const Case cases[] = {
        {"a character", expanded(TextUnit_Character), u"A", 0},
        {"a word with its spaces", expanded(TextUnit_Word), u"Alpha ", 0},
        {"a format is a word", expanded(TextUnit_Format), u"Alpha ", 0},
        {"one line", expanded(TextUnit_Line), u"Alpha beta  gamma\u00a0delta", 0},
        {"a paragraph is the whole", expanded(TextUnit_Paragraph), u"Alpha beta  gamma\u00a0delta",
         0},
        {"the next word",
         [&](auto& r) {
             start(r);
             expand(TextUnit_Word)(r);
             int moved = 0;
             r.Move(TextUnit_Word, 1, &moved);
             return moved;
         },
         u"beta  ", 1},
        {"words past the end stop at the last",
         [&](auto& r) {
             start(r);
             expand(TextUnit_Word)(r);
             int moved = 0;
             r.Move(TextUnit_Word, 9, &moved);
             return moved;
         },
         u"delta", 3},
        {"words back past the start stop at the first",
         [&](auto& r) {
             int moved = 0;
             r.MoveEndpointByUnit(TextPatternRangeEndpoint_Start, TextUnit_Word, 2, &moved);
             r.ExpandToEnclosingUnit(TextUnit_Word);
             r.Move(TextUnit_Word, -5, &moved);
             return moved;
         },
         u"Alpha ", -2},
        {"an empty range moves by characters",
         [&](auto& r) {
             start(r);
             int moved = 0;
             r.Move(TextUnit_Character, 3, &moved);
             return moved;
         },
         u"", 3},
        {"the end by two characters",
         [&](auto& r) {
             start(r);
             int moved = 0;
             r.MoveEndpointByUnit(TextPatternRangeEndpoint_End, TextUnit_Character, 2, &moved);
             return moved;
         },
         u"Al", 2},
        {"the start past the end takes the end along",
         [&](auto& r) {
             int moved = 0;
             r.MoveEndpointByUnit(TextPatternRangeEndpoint_End, TextUnit_Word, -3, &moved);
             r.MoveEndpointByUnit(TextPatternRangeEndpoint_Start, TextUnit_Word, 2, &moved);
             return moved;
         },
         u"", 2},
        {"the document at its end is its last word",
         [&](auto& r) {
             r.MoveEndpointByRange(TextPatternRangeEndpoint_Start, &r,
                                   TextPatternRangeEndpoint_End);
             return expand(TextUnit_Word)(r);
         },
         u"delta", 0},
        {"the document", expand(TextUnit_Document), u"Alpha beta  gamma\u00a0delta", 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const com_ptr<ITextRangeProvider> range = document();
        ASSERT_TRUE(range);
        EXPECT_EQ(test.act(*range), test.moved);
        EXPECT_EQ(TextOf(*range), test.text);
    }

    const com_ptr<ITextRangeProvider> all = document();
    ASSERT_TRUE(all);
    EXPECT_EQ(TextOf(*all, 3), u"Alp");
    com_ptr<ITextRangeProvider> found;
    runtime::win32::unique_bstr wanted(SysAllocString(L"GAMMA"));
    EXPECT_EQ(all->FindText(wanted.get(), FALSE, TRUE, found.put()), S_OK);
    ASSERT_TRUE(found);
    EXPECT_EQ(TextOf(*found), u"gamma");
    EXPECT_EQ(all->FindText(wanted.get(), FALSE, FALSE, found.put()), S_OK);
    EXPECT_FALSE(found) << "found with the case apart";
    int order = 0;
    const com_ptr<ITextRangeProvider> second = document();
    ASSERT_TRUE(second);
    BOOL same = FALSE;
    EXPECT_EQ(all->Compare(second.get(), &same), S_OK);
    EXPECT_TRUE(same);
    second->ExpandToEnclosingUnit(runtime::win32::TextUnit_Word);
    EXPECT_EQ(all->CompareEndpoints(TextPatternRangeEndpoint_End, second.get(),
                                    TextPatternRangeEndpoint_End, &order),
              S_OK);
    EXPECT_GT(order, 0);
    VARIANT readOnly;
    EXPECT_EQ(all->GetAttributeValue(runtime::win32::kIsReadOnlyAttribute, &readOnly), S_OK);
    EXPECT_EQ(readOnly.vt, VT_BOOL);
    EXPECT_EQ(readOnly.boolVal, VARIANT_TRUE);
    EXPECT_EQ(all->Select(), runtime::win32::kInvalidOperation);
    const com_ptr<ITextRangeProvider> empty = document();
    start(*empty);
    EXPECT_TRUE(RectanglesOf(*empty).empty());
}

// A point on the screen finds the character there: the start of the line it is at the left
// edge of, and of the last line from below the text.
TEST_F(AccessibilityTest, RangeFromPointFindsTheCharacterThere) {
    Show(PassageTable(1));
    const com_ptr<ITextRangeProvider> all = document();
    ASSERT_TRUE(all);
    const std::vector<ReadLine> lines = LinesOf(*all);
    ASSERT_GT(lines.size(), 2u);
    ASSERT_EQ(lines[1].rectangles.size(), 1u);
    const RECT second = lines[1].rectangles[0];
    const com_ptr<ITextProvider> pattern = text();
    const auto lineAt = [&](double x, double y) {
        com_ptr<ITextRangeProvider> range;
        EXPECT_EQ(pattern->RangeFromPoint({x, y}, range.put()), S_OK);
        if (!range) {
            return std::u16string(u"(none)");
        }
        EXPECT_EQ(TextOf(*range), u"");
        range->ExpandToEnclosingUnit(runtime::win32::TextUnit_Line);
        return TextOf(*range);
    };
    EXPECT_EQ(lineAt(second.left + 1, (second.top + second.bottom) / 2.0), lines[1].text);
    EXPECT_EQ(lineAt(second.right + 40, second.top + 1), lines[1].text) << "right of its end";
    RECT label{};
    GetWindowRect(program_->label(), &label);
    EXPECT_EQ(lineAt(label.left, label.top), lines[0].text);
}

// An element a client still holds once the window has gone answers that it is gone, as its
// ranges do, and never reaches the label.
TEST_F(AccessibilityTest, AnElementHeldPastTheWindowSaysItIsGone) {
    IRawElementProviderSimple& held = element();
    held.AddRef();
    com_ptr<ITextRangeProvider> range = document();
    ASSERT_TRUE(range);
    program_.reset();
    VARIANT name;
    EXPECT_EQ(held.GetPropertyValue(runtime::win32::kNameProperty, &name),
              runtime::win32::kElementNotAvailable);
    runtime::win32::unique_bstr text;
    EXPECT_EQ(range->GetText(-1, text.put()), runtime::win32::kElementNotAvailable);
    range.reset();
    held.Release();
}

}  // namespace
}  // namespace orvanel::win32_tests
