// The invariants after each event: the colour scheme, the title, the caption, the save and
// the saved file.

#include "tests/fuzz/fuzz_invariants.h"

#include <cstdio>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "passages/passage_table.h"
#include "runtime/conversions.h"
#include "runtime/palette.h"

namespace orvanel::fuzz {
namespace {

using runtime::QBColor;

constexpr std::u16string_view kTitlePrefix = u"Orvanel  Quo\u2020e   #";

// A violated invariant is a crash, so that libFuzzer keeps the input that shows it.
[[noreturn]] void Fail(const char* what, int event) {
    std::fprintf(stderr, "fuzz_events: after event %d: %s\n", event, what);
    __builtin_trap();
}

#define CHECK(condition)                   \
    do {                                   \
        if (!(condition)) {                \
            Fail(#condition, eventNumber); \
        }                                  \
    } while (false)

// Everything a caption on the label may be, as text and as the bytes of its saved line.
struct Captions {
    std::unordered_set<std::u16string> text;
    std::unordered_set<std::string> saved;

    Captions() {
        Add(orvanel::OpeningCaption);
        Add(orvanel::FallbackCaption);
        Add(u"");  // Previous before two draws
        for (int16_t number = 1; number <= orvanel::PassageCount; ++number) {
            Add(orvanel::PassageTable(number));
        }
    }

    void Add(std::u16string_view caption) {
        text.emplace(caption);
        saved.insert(orvanel::runtime::ToWindows1252(caption));
    }
};

const Captions& AllCaptions() {
    static const Captions captions;
    return captions;
}

// The saved file from `from` on: whole blocks, each an empty line, a caption the label can
// show, and an empty line, with CR LF line ends. Returns where the last whole block ends.
size_t CheckBlocks(const std::string& file, size_t from, int eventNumber) {
    while (from < file.size()) {
        CHECK(file.compare(from, 2, "\r\n") == 0);
        const size_t end = file.find('\r', from + 2);
        CHECK(end != std::string::npos);
        CHECK(AllCaptions().saved.count(file.substr(from + 2, end - from - 2)) == 1);
        CHECK(file.compare(end, 6, "\r\n\r\n") == 0 && end + 4 <= file.size());
        from = end + 4;
    }
    return from;
}

int Count(const std::vector<std::string>& calls, std::string_view prefix) {
    int count = 0;
    for (const std::string& call : calls) {
        count += call.starts_with(prefix) ? 1 : 0;
    }
    return count;
}

// Each check below takes the number of the event it follows, which CHECK names on a failure.

// Exactly one scheme, its colours on the label, and the colour index in its range: 0 until the
// colour scheme first draws one, 1 to 15 from then on.
void CheckScheme(const WindowState& state, const orvanel::fakes::FakeLabel& label, bool colorDrawn,
                 int eventNumber) {
    CHECK(state.WhiteBlackOn == kFlagOn || state.WhiteBlackOn == kFlagOff);
    const bool whiteBlack = state.WhiteBlackOn == kFlagOn;
    CHECK(int{state.ColorOn} + int{state.BlackWhiteOn} + int{whiteBlack} == 1);
    if (whiteBlack) {
        CHECK(label.foreColor == QBColor(15) && label.backColor == QBColor(0));
    }
    if (state.BlackWhiteOn) {
        CHECK(label.foreColor == QBColor(0) && label.backColor == QBColor(15));
    }

    CHECK(state.ColorIndex >= 0 && state.ColorIndex <= 15);
    CHECK(colorDrawn ? state.ColorIndex >= 1 : state.ColorIndex == 0);
    if (state.ColorOn) {
        bool foreground = false;
        bool background = false;
        for (int16_t index = 0; index <= 15; ++index) {
            foreground = foreground || (index >= 1 && label.foreColor == QBColor(index));
            background = background || label.backColor == QBColor(index);
        }
        CHECK(foreground && background);
    }
}

// The number drawn, and the title that names it.
void CheckTitle(const WindowState& state, const std::u16string& title, int eventNumber) {
    CHECK(state.QuoteNumber >= 0 && state.QuoteNumber <= 322);
    if (state.QuoteNumber == 0) {
        CHECK(title.empty());
    } else {
        CHECK(title ==
              std::u16string(kTitlePrefix) + orvanel::runtime::DecimalString(state.QuoteNumber));
    }
}

// The label shows a caption it can show; after a draw, the one for the number drawn. Only a
// click, a drawing key and SPIN draw; SPIN repaints before each of its thousand draws.
void CheckCaption(const WindowState& state, const orvanel::fakes::FakeLabel& label,
                  const FuzzRandom& random, const Observed& before, Kind kind, int eventNumber) {
    CHECK(AllCaptions().text.count(label.caption) == 1 || label.caption == state.PreviousCaption);
    const bool drew = random.calls >= before.randomCalls + 2000;
    if (drew) {
        CHECK(state.QuoteNumber >= 1);
        if (state.QuoteNumber <= orvanel::PassageCount) {
            CHECK(label.caption == orvanel::PassageTable(state.QuoteNumber));
            CHECK(label.fontSize == 20.0f);
        } else {
            CHECK(label.caption == orvanel::FallbackCaption);
            CHECK(label.fontSize == 26.0f);
        }
        CHECK(label.caption == state.CurrentCaption);
        if (state.ColorOn) {
            CHECK(label.foreColor == QBColor(state.ColorIndex) && label.backColor == QBColor(0));
        }
    } else if (kind == Kind::kPrev) {
        CHECK(label.caption == state.PreviousCaption);
    } else {
        CHECK(label.caption == before.caption);
    }
    CHECK(drew == (kind == Kind::kDraw || kind == Kind::kSpin));
    CHECK(label.refreshedCaptions.size() == (kind == Kind::kSpin ? 1000U : 0U));
    if (!drew) {
        CHECK(random.calls <= before.randomCalls + 2);  // at most a shuffle
    }
}

// A save writes one block of the caption shown, or reports why not and leaves the file.
void CheckSave(const Program& program, const FuzzFile& file, const Observed& before, Kind kind,
               int eventNumber) {
    const std::vector<std::string>& calls = program.form.calls;
    const bool saved = file.appends > before.appends;
    CHECK(saved == (kind == Kind::kSave));
    CHECK(file.appends <= before.appends + 1);
    const int beeps = Count(calls, "Beep");
    const int errors = Count(calls, "ShowError=");
    if (saved) {
        CHECK(file.lastName == kFileName);
        CHECK(file.lastBlock ==
              "\r\n" + orvanel::runtime::ToWindows1252(program.form.label.caption) + "\r\n\r\n");
        if (file.lastFailed) {
            CHECK(file.bytes.size() == before.fileSize);
            CHECK(errors == 1 && beeps == 0);
            CHECK(Count(calls, "ShowError=Orvanel|Cannot write file ") == 1);
            CHECK(calls.back().find("Zaruvurid2.txt") != std::string::npos);
        } else {
            CHECK(file.bytes.size() == before.fileSize + file.lastBlock.size());
            CHECK(errors == 0 && beeps == 1);
        }
    } else {
        CHECK(file.bytes.size() == before.fileSize);
        CHECK(errors == 0);
        CHECK(beeps == (kind == Kind::kSpin ? 1 : 0));
    }
}

}  // namespace

void CheckAfter(const Program& program, const FuzzRandom& random, const FuzzFile& file,
                const Observed& before, Kind kind, bool colorDrawn, size_t& checkedBytes,
                int eventNumber) {
    // The program ends on Esc, Exit and the window's own ends, and on nothing else.
    CHECK(program.form.ended == (kind == Kind::kEnd));
    CheckScheme(program.form1.State(), program.form.label, colorDrawn, eventNumber);
    CheckTitle(program.form1.State(), program.form.title, eventNumber);
    CheckCaption(program.form1.State(), program.form.label, random, before, kind, eventNumber);
    CheckSave(program, file, before, kind, eventNumber);
    checkedBytes = CheckBlocks(file.bytes, checkedBytes, eventNumber);
    CHECK(checkedBytes == file.bytes.size());
}

void CheckStart(const Program& program, int eventNumber) {
    const WindowState& state = program.form1.State();
    CHECK(state.WhiteBlackOn == kFlagOn && !state.ColorOn && !state.BlackWhiteOn);
    CHECK(state.ColorIndex == 0 && state.QuoteNumber == 0);
    CHECK(program.form.label.caption == orvanel::OpeningCaption);
    CHECK(!program.form.ended);
}

}  // namespace orvanel::fuzz
