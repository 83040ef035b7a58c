#include "runtime/win32/win32_accessibility.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

namespace orvanel::runtime::win32 {

namespace {

// IUnknown's, here with its published value rather than from libuuid, whose one object holds
// every GUID Windows has.
constexpr GUID kIidUnknown = {
    0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// Asked of a range that a method is handed, to tell the label's own ranges from any other.
constexpr GUID kIidLabelRange = {
    0x6a1f0c52, 0x7d3e, 0x4b8a, {0x9c, 0x41, 0x2e, 0x5b, 0x73, 0x0d, 0x18, 0xa4}};

// Spaces, tabs and line breaks part words; a no-break space is a space to the eye.
bool PartsWords(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\u00a0';
}

// Whether a unit of the text begins at a position; the text's start and end are boundaries
// of every unit.
bool IsBoundary(ShownText& label, TextUnit unit, std::size_t at) {
    const std::wstring_view text = label.Text();
    if (at == 0 || at >= text.size()) {
        return true;
    }
    switch (unit) {
        case TextUnit_Character:  // never between the halves of a surrogate pair
            return !IS_LOW_SURROGATE(text[at]) || !IS_HIGH_SURROGATE(text[at - 1]);
        case TextUnit_Format:  // one format throughout: the next unit up, as documented
        case TextUnit_Word:
            return !PartsWords(text[at]) && PartsWords(text[at - 1]);
        case TextUnit_Line:
            for (const TextLine& line : label.Lines()) {
                if (line.start == at) {
                    return true;
                }
            }
            return false;
        case TextUnit_Paragraph:
            return text[at - 1] == L'\n' || (text[at - 1] == L'\r' && text[at] != L'\n');
        default:  // a page, the document: the whole text
            return false;
    }
}

// The first boundary after a position, or the text's end.
std::size_t Next(ShownText& label, TextUnit unit, std::size_t at) {
    const std::size_t size = label.Text().size();
    while (at < size && !IsBoundary(label, unit, ++at)) {
    }
    return std::min(at, size);
}

// The last boundary before a position, or the text's start.
std::size_t Previous(ShownText& label, TextUnit unit, std::size_t at) {
    while (at > 0 && !IsBoundary(label, unit, --at)) {
    }
    return at;
}

// The boundary at or before a position.
std::size_t Floor(ShownText& label, TextUnit unit, std::size_t at) {
    return IsBoundary(label, unit, at) ? at : Previous(label, unit, at);
}

// A position moved by count boundaries, forwards no further than limit and backwards no
// further than the start; moved counts the boundaries it passed.
std::size_t MoveBy(ShownText& label, TextUnit unit, std::size_t at, int count, std::size_t limit,
                   int& moved) {
    while (moved < count && at < limit) {
        at = Next(label, unit, at);
        ++moved;
    }
    while (moved > count && at > 0) {
        at = Previous(label, unit, at);
        --moved;
    }
    return at;
}

HRESULT Bstr(std::wstring_view text, BSTR* result) {
    *result = nullptr;
    if (!OleFunctions().HasStrings()) {
        return E_FAIL;
    }
    *result = OleFunctions().allocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *result != nullptr ? S_OK : E_OUTOFMEMORY;
}

// A one-dimensional SAFEARRAY filled by put(array, index) for each index; null where it cannot
// be had.
template <typename Put>
HRESULT Array(VARTYPE type, std::size_t count, SAFEARRAY** result, Put&& put) {
    *result = nullptr;
    const Ole& ole = OleFunctions();
    if (!ole.HasArrays()) {
        return E_FAIL;
    }
    unique_safearray array(ole.createVector(type, 0, static_cast<ULONG>(count)));
    if (!array) {
        return E_OUTOFMEMORY;
    }
    for (std::size_t i = 0; i < count; ++i) {
        auto index = static_cast<LONG>(i);
        if (const HRESULT put_result = put(array.get(), index); FAILED(put_result)) {
            return put_result;
        }
    }
    *result = array.release();
    return S_OK;
}

// A COM object's reference count; AddRef and Release may come from UI Automation's threads.
class RefCount {
public:
    ULONG Add() { return static_cast<ULONG>(InterlockedIncrement(&count_)); }
    // The object, which holds this count, goes with its last reference.
    template <class Object>
    ULONG Release(Object* object) {
        const auto left = static_cast<ULONG>(InterlockedDecrement(&count_));
        if (left == 0) {
            delete object;
        }
        return left;
    }

private:
    LONG count_ = 1;
};

}  // namespace

// The label's element. It outlives the label while a client holds it, and then answers that
// the element is gone. UI Automation calls it on the label's thread, as it does every
// provider of a window that does not ask for COM's threading.
class LabelElement final : public IRawElementProviderSimple, public ITextProvider {
public:
    LabelElement(ShownText& label, const UiaFunctions& uia) : label_(&label), uia_(uia) {}

    ShownText* Label() const { return label_; }
    void Detach() { label_ = nullptr; }
    void UseUia(const UiaFunctions& uia) { uia_ = uia; }

    // A range of the label's text, or null where it cannot be made.
    ITextRangeProvider* Range(std::size_t start, std::size_t end);

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(iid, kIidUnknown) || IsEqualIID(iid, kIidRawElementProviderSimple)) {
            *object = static_cast<IRawElementProviderSimple*>(this);
        } else if (IsEqualIID(iid, kIidTextProvider)) {
            *object = static_cast<ITextProvider*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return refs_.Add(); }
    ULONG STDMETHODCALLTYPE Release() override { return refs_.Release(this); }

    // IRawElementProviderSimple
    HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* options) override {
        if (options == nullptr) {
            return E_POINTER;
        }
        *options = ProviderOptions_ServerSideProvider;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID pattern, IUnknown** result) override {
        if (result == nullptr) {
            return E_POINTER;
        }
        *result = nullptr;
        if (label_ == nullptr) {
            return kElementNotAvailable;
        }
        if (pattern == kTextPattern) {
            *result = static_cast<ITextProvider*>(this);
            AddRef();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT* result) override;
    HRESULT STDMETHODCALLTYPE
    get_HostRawElementProvider(IRawElementProviderSimple** host) override {
        if (host == nullptr) {
            return E_POINTER;
        }
        *host = nullptr;
        if (label_ == nullptr) {
            return kElementNotAvailable;
        }
        return uia_.hostProvider != nullptr ? uia_.hostProvider(label_->Window(), host) : S_OK;
    }

    // ITextProvider
    HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY** result) override {
        if (result == nullptr) {
            return E_POINTER;
        }
        *result = nullptr;  // nothing selected, and no insertion point
        return label_ == nullptr ? kElementNotAvailable : S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetVisibleRanges(SAFEARRAY** result) override;
    HRESULT STDMETHODCALLTYPE RangeFromChild(IRawElementProviderSimple* /*child*/,
                                             ITextRangeProvider** result) override {
        if (result == nullptr) {
            return E_POINTER;
        }
        *result = nullptr;
        return E_INVALIDARG;  // the text holds no element
    }
    HRESULT STDMETHODCALLTYPE RangeFromPoint(UiaPoint point, ITextRangeProvider** result) override;
    HRESULT STDMETHODCALLTYPE get_DocumentRange(ITextRangeProvider** result) override {
        if (result == nullptr) {
            return E_POINTER;
        }
        *result = nullptr;
        if (label_ == nullptr) {
            return kElementNotAvailable;
        }
        *result = Range(0, label_->Text().size());
        return *result != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_SupportedTextSelection(SupportedTextSelection* result) override {
        if (result == nullptr) {
            return E_POINTER;
        }
        *result = SupportedTextSelection_None;
        return S_OK;
    }

    // The reserved value for an attribute the text does not have, or an empty one.
    void NotSupported(VARIANT* result) const {
        IUnknown* value = nullptr;
        if (uia_.notSupported != nullptr && SUCCEEDED(uia_.notSupported(&value)) &&
            value != nullptr) {
            result->vt = VT_UNKNOWN;
            result->punkVal = value;
        }
    }

private:
    friend RefCount;  // which deletes it with its last reference
    ~LabelElement() = default;

    RefCount refs_;
    ShownText* label_;
    UiaFunctions uia_;
};

namespace {

// A span of the label's text, [start, end), in UTF-16 code units. The text may change under a
// range a client holds; it then covers what is left of its span.
class TextRange final : public ITextRangeProvider {
public:
    TextRange(LabelElement& element, std::size_t start, std::size_t end)
        : element_(&element), start_(start), end_(end) {
        element_->AddRef();
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(iid, kIidUnknown) || IsEqualIID(iid, kIidTextRangeProvider) ||
            IsEqualIID(iid, kIidLabelRange)) {
            *object = static_cast<ITextRangeProvider*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return refs_.Add(); }
    ULONG STDMETHODCALLTYPE Release() override { return refs_.Release(this); }

    // ITextRangeProvider
    HRESULT STDMETHODCALLTYPE Clone(ITextRangeProvider** result) override {
        if (result == nullptr) {
            return E_POINTER;
        }
        *result = element_->Range(start_, end_);
        return *result != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE Compare(ITextRangeProvider* range, BOOL* result) override {
        if (result == nullptr) {
            return E_POINTER;
        }
        const TextRange* other = Ours(range);
        if (other == nullptr) {
            return E_INVALIDARG;
        }
        *result = other->start_ == start_ && other->end_ == end_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CompareEndpoints(TextPatternRangeEndpoint endpoint,
                                               ITextRangeProvider* target,
                                               TextPatternRangeEndpoint targetEndpoint,
                                               int* result) override {
        if (result == nullptr) {
            return E_POINTER;
        }
        const TextRange* other = Ours(target);
        if (other == nullptr) {
            return E_INVALIDARG;
        }
        const std::size_t mine = At(endpoint);
        const std::size_t theirs = other->At(targetEndpoint);
        *result = mine < theirs ? -1 : (mine > theirs ? 1 : 0);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ExpandToEnclosingUnit(TextUnit unit) override;
    HRESULT STDMETHODCALLTYPE FindAttribute(TEXTATTRIBUTEID /*attribute*/, VARIANT /*value*/,
                                            BOOL /*backward*/,
                                            ITextRangeProvider** result) override {
        if (result == nullptr) {
            return E_POINTER;
        }
        *result = nullptr;  // the text has no attributes that vary
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FindText(BSTR text, BOOL backward, BOOL ignoreCase,
                                       ITextRangeProvider** result) override;
    HRESULT STDMETHODCALLTYPE GetAttributeValue(TEXTATTRIBUTEID attribute,
                                                VARIANT* result) override {
        if (result == nullptr) {
            return E_POINTER;
        }
        *result = VARIANT{};  // VT_EMPTY; VariantInit is oleaut32's
        if (Label() == nullptr) {
            return kElementNotAvailable;
        }
        if (attribute == kIsReadOnlyAttribute) {
            result->vt = VT_BOOL;
            result->boolVal = VARIANT_TRUE;
        } else {
            element_->NotSupported(result);
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetBoundingRectangles(SAFEARRAY** result) override;
    HRESULT STDMETHODCALLTYPE GetEnclosingElement(IRawElementProviderSimple** result) override {
        if (result == nullptr) {
            return E_POINTER;
        }
        *result = element_;
        element_->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetText(int maxLength, BSTR* result) override {
        if (result == nullptr) {
            return E_POINTER;
        }
        *result = nullptr;
        if (maxLength < -1) {
            return E_INVALIDARG;
        }
        ShownText* label = ClampedLabel();
        if (label == nullptr) {
            return kElementNotAvailable;
        }
        std::wstring_view text = label->Text().substr(start_, end_ - start_);
        if (maxLength >= 0) {
            text = text.substr(0, static_cast<std::size_t>(maxLength));
        }
        return Bstr(text, result);
    }
    HRESULT STDMETHODCALLTYPE Move(TextUnit unit, int count, int* moved) override;
    HRESULT STDMETHODCALLTYPE MoveEndpointByUnit(TextPatternRangeEndpoint endpoint, TextUnit unit,
                                                 int count, int* moved) override;
    HRESULT STDMETHODCALLTYPE
    MoveEndpointByRange(TextPatternRangeEndpoint endpoint, ITextRangeProvider* target,
                        TextPatternRangeEndpoint targetEndpoint) override {
        const TextRange* other = Ours(target);
        if (other == nullptr) {
            return E_INVALIDARG;
        }
        SetEndpoint(endpoint, other->At(targetEndpoint));
        return S_OK;
    }
    // The passage is read, not selected.
    HRESULT STDMETHODCALLTYPE Select() override { return kInvalidOperation; }
    HRESULT STDMETHODCALLTYPE AddToSelection() override { return kInvalidOperation; }
    HRESULT STDMETHODCALLTYPE RemoveFromSelection() override { return kInvalidOperation; }
    // The whole label is always in view.
    HRESULT STDMETHODCALLTYPE ScrollIntoView(BOOL /*alignToTop*/) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetChildren(SAFEARRAY** result) override {
        if (result == nullptr) {
            return E_POINTER;
        }
        return Array(VT_UNKNOWN, 0, result, [](SAFEARRAY*, LONG) { return S_OK; });
    }

private:
    friend RefCount;  // which deletes it with its last reference
    ~TextRange() { element_->Release(); }

    ShownText* Label() const { return element_->Label(); }

    // The range behind an interface, where it is one of the label's.
    static TextRange* Ours(ITextRangeProvider* range) {
        void* ours = nullptr;
        if (range == nullptr || FAILED(range->QueryInterface(kIidLabelRange, &ours))) {
            return nullptr;
        }
        auto* found = static_cast<TextRange*>(static_cast<ITextRangeProvider*>(ours));
        found->Release();  // the caller holds it still
        return found;
    }

    // The label as it is now, with both ends moved within its text; null once it is gone.
    ShownText* ClampedLabel() {
        ShownText* label = Label();
        if (label != nullptr) {
            end_ = std::min(end_, label->Text().size());
            start_ = std::min(start_, end_);
        }
        return label;
    }
    std::size_t At(TextPatternRangeEndpoint endpoint) const {
        return endpoint == TextPatternRangeEndpoint_Start ? start_ : end_;
    }
    // One end moved; the other follows where the two would cross.
    void SetEndpoint(TextPatternRangeEndpoint endpoint, std::size_t at) {
        if (endpoint == TextPatternRangeEndpoint_Start) {
            start_ = at;
            end_ = std::max(end_, at);
        } else {
            end_ = at;
            start_ = std::min(start_, at);
        }
    }

    RefCount refs_;
    LabelElement* element_;
    std::size_t start_;
    std::size_t end_;
};

}  // namespace

ITextRangeProvider* LabelElement::Range(std::size_t start, std::size_t end) {
    return new (std::nothrow) TextRange(*this, start, end);
}

HRESULT LabelElement::GetPropertyValue(PROPERTYID property, VARIANT* result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    *result = VARIANT{};  // VT_EMPTY; VariantInit is oleaut32's
    if (label_ == nullptr) {
        return kElementNotAvailable;
    }
    switch (property) {
        case kControlTypeProperty:
            result->vt = VT_I4;
            result->lVal = kTextControlType;
            return S_OK;
        case kNameProperty:
            result->vt = VT_BSTR;
            return Bstr(label_->Text(), &result->bstrVal);
        case kAutomationIdProperty:
            result->vt = VT_BSTR;
            return Bstr(L"Label1", &result->bstrVal);
        case kIsKeyboardFocusableProperty:
            result->vt = VT_BOOL;
            result->boolVal = VARIANT_TRUE;
            return S_OK;
        case kHasKeyboardFocusProperty:
            result->vt = VT_BOOL;
            result->boolVal = GetFocus() == label_->Window() ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        case kLiveSettingProperty:
            result->vt = VT_I4;
            result->lVal = kLivePolite;
            return S_OK;
        default:
            return S_OK;  // the window's own provider answers the rest
    }
}

// The lines the label's client area shows, in part or whole: one range from the first to the
// last of them, or none.
HRESULT LabelElement::GetVisibleRanges(SAFEARRAY** result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    *result = nullptr;
    if (label_ == nullptr) {
        return kElementNotAvailable;
    }
    RECT client{};
    GetClientRect(label_->Window(), &client);
    std::optional<std::size_t> first;
    std::size_t last = 0;
    for (const TextLine& line : label_->Lines()) {
        if (line.box.top < client.bottom && line.box.bottom > client.top) {
            first = first.value_or(line.start);
            last = line.end;
        }
    }
    if (!first) {
        return Array(VT_UNKNOWN, 0, result, [](SAFEARRAY*, LONG) { return S_OK; });
    }
    const com_ptr<ITextRangeProvider> visible(Range(*first, last));
    if (!visible) {
        return E_OUTOFMEMORY;
    }
    return Array(VT_UNKNOWN, 1, result, [&](SAFEARRAY* array, LONG index) {
        return OleFunctions().putElement(array, &index, visible.get());
    });
}

// The character boundary nearest the point: on the line the point is across from, or the
// nearest line above or below.
HRESULT LabelElement::RangeFromPoint(UiaPoint point, ITextRangeProvider** result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    *result = nullptr;
    if (label_ == nullptr) {
        return kElementNotAvailable;
    }
    POINT at{std::lround(point.x), std::lround(point.y)};
    ScreenToClient(label_->Window(), &at);
    const std::span<const TextLine> lines = label_->Lines();
    const TextLine* line = &lines.front();
    for (const TextLine& candidate : lines) {
        if (at.y >= candidate.box.top) {
            line = &candidate;
        }
    }
    const std::vector<LONG> boundaries = label_->Boundaries(*line);
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < boundaries.size(); ++i) {
        if (std::abs(boundaries[i] - at.x) < std::abs(boundaries[nearest] - at.x)) {
            nearest = i;
        }
    }
    *result = Range(line->start + nearest, line->start + nearest);
    return *result != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The one unit the range's start is in; at the end of the text, the last one.
HRESULT TextRange::ExpandToEnclosingUnit(TextUnit unit) {
    ShownText* label = ClampedLabel();
    if (label == nullptr) {
        return kElementNotAvailable;
    }
    start_ = Floor(*label, unit, start_);
    if (start_ == label->Text().size()) {
        start_ = Previous(*label, unit, start_);
    }
    end_ = Next(*label, unit, start_);
    return S_OK;
}

HRESULT TextRange::FindText(BSTR text, BOOL backward, BOOL ignoreCase,
                            ITextRangeProvider** result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    *result = nullptr;
    if (text == nullptr) {
        return E_INVALIDARG;
    }
    ShownText* label = ClampedLabel();
    if (label == nullptr) {
        return kElementNotAvailable;
    }
    if (!OleFunctions().HasStrings()) {
        return E_FAIL;
    }
    const std::wstring_view wanted(text, OleFunctions().stringLen(text));
    const std::wstring_view within = label->Text().substr(start_, end_ - start_);
    if (wanted.empty() || wanted.size() > within.size()) {
        return S_OK;
    }
    const auto matches = [&](std::size_t at) {
        return CompareStringOrdinal(within.data() + at, static_cast<int>(wanted.size()),
                                    wanted.data(), static_cast<int>(wanted.size()),
                                    ignoreCase) == CSTR_EQUAL;
    };
    const std::size_t last = within.size() - wanted.size();
    for (std::size_t i = 0; i <= last; ++i) {
        const std::size_t at = backward ? last - i : i;
        if (matches(at)) {
            *result = element_->Range(start_ + at, start_ + at + wanted.size());
            return *result != nullptr ? S_OK : E_OUTOFMEMORY;
        }
    }
    return S_OK;
}

// The range as its inked characters stand on the screen, one rectangle a line, as far as the
// label shows them; none for an empty range.
HRESULT TextRange::GetBoundingRectangles(SAFEARRAY** result) {
    if (result == nullptr) {
        return E_POINTER;
    }
    *result = nullptr;
    ShownText* label = ClampedLabel();
    if (label == nullptr) {
        return kElementNotAvailable;
    }
    RECT client{};
    GetClientRect(label->Window(), &client);
    std::vector<double> rectangles;
    for (const TextLine& line : label->Lines()) {
        const std::size_t from = std::max(start_, line.start);
        const std::size_t to = std::min(end_, line.start + line.drawn);
        if (from >= to) {
            continue;
        }
        const std::vector<LONG> boundaries = label->Boundaries(line);
        const RECT part{boundaries[from - line.start], line.box.top, boundaries[to - line.start],
                        line.box.bottom};
        RECT shown{};
        if (!IntersectRect(&shown, &part, &client)) {
            continue;
        }
        MapWindowPoints(label->Window(), HWND_DESKTOP, reinterpret_cast<POINT*>(&shown), 2);
        rectangles.insert(rectangles.end(),
                          {static_cast<double>(shown.left), static_cast<double>(shown.top),
                           static_cast<double>(shown.right - shown.left),
                           static_cast<double>(shown.bottom - shown.top)});
    }
    return Array(VT_R8, rectangles.size(), result, [&](SAFEARRAY* array, LONG index) {
        return OleFunctions().putElement(array, &index,
                                         &rectangles[static_cast<std::size_t>(index)]);
    });
}

// A range that is empty moves and stays empty; any other becomes the one whole unit it starts
// in and moves by whole units, never to start at the end of the text.
HRESULT TextRange::Move(TextUnit unit, int count, int* moved) {
    if (moved == nullptr) {
        return E_POINTER;
    }
    *moved = 0;
    ShownText* label = ClampedLabel();
    if (label == nullptr) {
        return kElementNotAvailable;
    }
    const std::size_t size = label->Text().size();
    const bool empty = start_ == end_;
    const std::size_t from = empty ? start_ : Floor(*label, unit, start_);
    const std::size_t lastStart = empty ? size : Previous(*label, unit, size);
    const std::size_t at = MoveBy(*label, unit, from, count, lastStart, *moved);
    start_ = at;
    end_ = empty ? at : Next(*label, unit, at);
    return S_OK;
}

HRESULT TextRange::MoveEndpointByUnit(TextPatternRangeEndpoint endpoint, TextUnit unit, int count,
                                      int* moved) {
    if (moved == nullptr) {
        return E_POINTER;
    }
    *moved = 0;
    ShownText* label = ClampedLabel();
    if (label == nullptr) {
        return kElementNotAvailable;
    }
    SetEndpoint(endpoint, MoveBy(*label, unit, At(endpoint), count, label->Text().size(), *moved));
    return S_OK;
}

LabelAccessibility::LabelAccessibility(ShownText& label) : label_(label) {}

LabelAccessibility::~LabelAccessibility() {
    Disconnect();
    // uiautomationcore.dll stays loaded: UI Automation may still run threads of its own in it.
}

// COM and uiautomationcore, once a client or a reader is there.
void LabelAccessibility::Prepare() {
    prepared_ = true;
    // The UI thread's apartment, as the accessibility services want it; a thread already in
    // another apartment keeps it and the calls below go on there.
    const Ole& ole = OleFunctions();
    com_.reset(ole.HasCom() && SUCCEEDED(ole.initialize(nullptr, COINIT_APARTMENTTHREADED)));
    if (uiaGiven_) {
        return;
    }
    // Only from System32, never a DLL of that name beside the program.
    const HMODULE uia =
        LoadLibraryExW(L"uiautomationcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (uia == nullptr) {
        return;
    }
    UiaFunctions found;
    found.raiseNotification =
        Lookup<UiaFunctions::RaiseNotification>(uia, "UiaRaiseNotificationEvent");
    found.raiseEvent = Lookup<UiaFunctions::RaiseEvent>(uia, "UiaRaiseAutomationEvent");
    found.hostProvider = Lookup<UiaFunctions::HostProvider>(uia, "UiaHostProviderFromHwnd");
    found.returnProvider = Lookup<UiaFunctions::ReturnProvider>(uia, "UiaReturnRawElementProvider");
    found.disconnect = Lookup<UiaFunctions::Disconnect>(uia, "UiaDisconnectProvider");
    found.clientsListening = Lookup<UiaFunctions::ClientsListening>(uia, "UiaClientsAreListening");
    found.notSupported = Lookup<UiaFunctions::NotSupported>(uia, "UiaGetReservedNotSupportedValue");
    uia_ = found;
    if (element_) {
        element_->UseUia(uia_);
    }
}

IRawElementProviderSimple* LabelAccessibility::Element() {
    if (!element_ && label_.Window() != nullptr) {
        element_.reset(new (std::nothrow) LabelElement(label_, uia_));
    }
    return element_.get();
}

void LabelAccessibility::UseUia(const UiaFunctions& functions) {
    uiaGiven_ = true;
    uia_ = functions;
    if (element_) {
        element_->UseUia(uia_);
    }
}

// Passed on whole, as UiaReturnRawElementProvider's documentation asks: it answers UI
// Automation's own request, and Active Accessibility's for the client object through the
// system's bridge. What it does not answer, the window's default object does.
std::optional<LRESULT> LabelAccessibility::ObjectFor(WPARAM wParam, LPARAM lParam) {
    if (!prepared_) {
        Prepare();
    }
    IRawElementProviderSimple* element = Element();
    if (uia_.returnProvider == nullptr || element == nullptr) {
        return std::nullopt;
    }
    const LRESULT result = uia_.returnProvider(label_.Window(), wParam, lParam, element);
    return result != 0 ? std::optional<LRESULT>(result) : std::nullopt;
}

void LabelAccessibility::Disconnect() {
    if (!element_) {
        return;
    }
    if (uia_.returnProvider != nullptr && label_.Window() != nullptr) {
        uia_.returnProvider(label_.Window(), 0, 0, nullptr);  // the events' map may go
    }
    if (uia_.disconnect != nullptr) {
        uia_.disconnect(element_.get());
    }
    element_->Detach();
    element_.reset();
}

bool LabelAccessibility::ClientsListening() const {
    return uia_.clientsListening == nullptr || uia_.clientsListening();
}

void LabelAccessibility::Tell(std::wstring_view news) {
    const HWND hwnd = label_.Window();
    if (hwnd == nullptr) {
        return;
    }
    if (!prepared_) {
        BOOL screenReader = FALSE;
        if (!SystemParametersInfoW(SPI_GETSCREENREADER, 0, &screenReader, 0) || !screenReader) {
            return;
        }
        Prepare();
    }
    if (ClientsListening()) {
        if (Notify(news)) {
            return;
        }
        if (uia_.raiseEvent != nullptr && Element() != nullptr &&
            SUCCEEDED(uia_.raiseEvent(Element(), kLiveRegionChangedEvent))) {
            return;
        }
    }
    NotifyWinEvent(EVENT_OBJECT_LIVEREGIONCHANGED, hwnd, OBJID_CLIENT, CHILDID_SELF);
}

// The notification, where it can go out: false leaves the news to the live region.
bool LabelAccessibility::Notify(std::wstring_view news) {
    IRawElementProviderSimple* element = Element();
    if (uia_.raiseNotification == nullptr || element == nullptr || !OleFunctions().HasStrings()) {
        return false;
    }
    unique_bstr text;
    unique_bstr activity;
    if (FAILED(Bstr(news, text.put())) || FAILED(Bstr(kNewsActivity, activity.put()))) {
        return false;
    }
    return SUCCEEDED(uia_.raiseNotification(element, kNotificationActionCompleted,
                                            kNotificationImportantMostRecent, text.get(),
                                            activity.get()));
}

}  // namespace orvanel::runtime::win32
