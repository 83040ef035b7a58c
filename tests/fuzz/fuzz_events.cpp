// Sequences of events against Form1 on the fake runtime, with the window's invariants checked
// after every one: a libFuzzer target. See README.md beside it for how to run it.
//
// The input, read from the front:
//   8 bytes   the generator's seed (missing bytes count as zero)
//   then events, each an opcode byte (taken modulo 8) and its arguments:
//     0                 a click on the label
//     1  u16 u8         a key: any code 0 to 65535, with shift state (u8 & 7)
//     2  u8 u8          one of the program's own keys (u8 picks it), with shift state (u8 & 7)
//     3  i8             a menu id from -128 to 127 (the menu's own ids are 0 to 7)
//     4  i32            any menu id at all
//     5  u16 u16 u8 u8  the next save fails after that many bytes of its block (modulo the
//                       block's length + 1: all of it written, then the failure), naming a
//                       path of that many odd characters (modulo 4097) and a reason of that
//                       many (u8), both spun from the second u8
//     6  u16 u8 u24     the generator call that many calls from now answers a chosen value:
//                       u8 picks an edge value, or the u24 as a multiple of 2^-24
//     7  u8             the window is deactivated, terminated or closed (u8 % 3)
// Integers are little-endian. When the program ends, the next event starts it afresh over the
// same file, as a user starting it again would.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/form1.h"
#include "passages/passage_table.h"
#include "runtime/conversions.h"
#include "runtime/files.h"
#include "runtime/palette.h"
#include "runtime/random.h"
#include "tests/fakes/fake_runtime.h"

namespace {

using orvanel::Form1;
using orvanel::kFlagOff;
using orvanel::kFlagOn;
using orvanel::WindowState;
using orvanel::runtime::QBColor;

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

// Limits that keep each input quick: SPIN alone is two million generator calls.
constexpr int kMaxEvents = 200;
constexpr int kMaxSpins = 1;
constexpr int kMaxStarts = 8;

constexpr std::u16string_view kFileName = u"Zaruvurid2.txt";
constexpr std::u16string_view kTitlePrefix = u"Orvanel  Quo\u2020e   #";

// The program's own keys, so that short inputs reach every command.
constexpr int16_t kCommandKeys[] = {8, 9, 13, 27, 32, 66, 67, 78, 83, 86, 90};
constexpr int16_t kKeyPrev = 8;
constexpr int16_t kKeyEsc = 27;
constexpr int16_t kKeySave = 83;
constexpr int16_t kKeySpin = 90;

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool Empty() const { return position_ >= size_; }

    // Little-endian; bytes past the end read as zero.
    uint64_t Unsigned(int bytes) {
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            const uint64_t byte = position_ < size_ ? data_[position_] : 0;
            ++position_;
            value |= byte << (8 * i);
        }
        return value;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

// The real generator, seeded from the input at every start, with one call's answer that the
// input may plant. Zero repeats the value returned last, planted or not, except that a planted
// answer wins over it: the colour scheme's first index is drawn with zero, and can be chosen.
class FuzzRandom final : public orvanel::runtime::Random {
public:
    explicit FuzzRandom(uint64_t seed) : seed_(seed) {}

    uint64_t calls = 0;

    void Plant(uint64_t callsFromNow, float value) {
        plantedCall_ = calls + callsFromNow + 1;
        plantedValue_ = value;
    }

    void Randomize() override {
        generator_.Seed(seed_ + static_cast<uint64_t>(starts_++));
        last_ = generator_.Rnd(0);
    }

    // Called two thousand times a draw; its comparisons are not worth the fuzzer's tracing.
    __attribute__((no_sanitize("coverage"))) float Rnd(float number) override {
        ++calls;
        if (calls == plantedCall_) {
            last_ = plantedValue_;
        } else if (number != 0) {
            last_ = generator_.Rnd(number);
        }
        return last_;
    }

private:
    orvanel::runtime::Generator generator_;
    uint64_t seed_;
    int starts_ = 0;
    uint64_t plantedCall_ = 0;
    float plantedValue_ = 0;
    float last_ = 0;
};

// The saved file as bytes, behind the file layer's contract: a block lands whole, or the write
// stops part way, the layer takes back what it wrote, and the file is exactly as before.
class FuzzFile final : public orvanel::runtime::Files {
public:
    std::string bytes;
    struct Failure {
        uint16_t after;  // bytes of the block written before it fails
        orvanel::runtime::FileError error;
    };
    std::optional<Failure> failure;  // armed by the input, spent by the next save

    int appends = 0;
    bool lastFailed = false;
    std::string lastBlock;
    std::u16string lastName;

    std::optional<orvanel::runtime::FileError> Append(std::u16string_view name,
                                                      std::string_view block) override {
        ++appends;
        lastName = name;
        lastBlock = block;
        lastFailed = failure.has_value();
        if (!failure) {
            bytes += block;
            return std::nullopt;
        }
        const size_t before = bytes.size();
        bytes += block.substr(0, failure->after % (block.size() + 1));
        bytes.resize(before);
        auto error = std::move(failure->error);
        failure.reset();
        return error;
    }
};

// Text of a given length from an alphabet, in a pattern the seed picks.
std::u16string Spun(size_t length, uint8_t seed, std::u16string_view alphabet) {
    std::u16string text;
    for (size_t i = 0; i < length; ++i) {
        text += alphabet[(seed * (i + 1) + i / 5) % alphabet.size()];
    }
    return text;
}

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

// What the event is, as the harness sees it, for the checks that follow it.
enum class Kind { kOther, kDraw, kPrev, kSave, kSpin, kEnd };

Kind KeyKind(int16_t code) {
    switch (code) {
        case 9:
        case 13:
        case 32:
        case 66:
        case 78:
        case 86:
            return Kind::kDraw;
        case kKeyPrev:
            return Kind::kPrev;
        case kKeyEsc:
            return Kind::kEnd;
        case kKeySave:
            return Kind::kSave;
        case kKeySpin:
            return Kind::kSpin;
        default:
            return Kind::kOther;
    }
}

Kind MenuKind(int id) {
    switch (id) {
        case Form1::mnuExit:
            return Kind::kEnd;
        case Form1::mnuPrev:
            return Kind::kPrev;
        case Form1::mnuPrint:
            return Kind::kSave;
        case Form1::mnuSpin:
            return Kind::kSpin;
        default:
            return Kind::kOther;
    }
}

float EdgeValue(uint8_t pick, uint32_t raw) {
    switch (pick % 8) {
        case 0:
            return 0.0f;
        case 1:
            return 1.0f - 0x1p-24f;  // the largest the generator gives: number 322
        case 2:
            return 320.0f / 322.0f;  // near the table's end and the first fallback
        case 3:
            return 321.0f / 322.0f;
        case 4:
            return 0.5f / 14.0f;  // colour index ties: 1.5 rounds to 2
        default:
            return static_cast<float>(raw & 0xFFFFFF) * 0x1p-24f;
    }
}

// One run of the program, from Load to its end.
struct Program {
    orvanel::fakes::FakeForm form;
    Form1 form1;

    Program(FuzzRandom& random, FuzzFile& file) : form1(form, random, file) {
        form.Attach(form1);
        form1.Form_Load();
    }
};

struct Observed {
    std::u16string caption;
    uint64_t randomCalls;
    int appends;
    size_t fileSize;
};

// The window as Load leaves it: white on black, the opening caption, nothing drawn yet.
void CheckStart(const Program& program, int eventNumber) {
    const WindowState& state = program.form1.State();
    CHECK(state.WhiteBlackOn == kFlagOn && !state.ColorOn && !state.BlackWhiteOn);
    CHECK(state.ColorIndex == 0 && state.QuoteNumber == 0);
    CHECK(program.form.label.caption == orvanel::OpeningCaption);
    CHECK(!program.form.ended);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader input(data, size);
    FuzzRandom random(input.Unsigned(8));
    FuzzFile file;
    std::optional<Program> program;
    program.emplace(random, file);
    CheckStart(*program, 0);

    int starts = 1;
    int spins = 0;
    bool colorDrawn = false;
    size_t checkedBytes = 0;
    for (int eventNumber = 1; eventNumber <= kMaxEvents && !input.Empty(); ++eventNumber) {
        if (program->form.ended) {
            if (starts == kMaxStarts) {
                break;
            }
            ++starts;
            colorDrawn = false;
            program.reset();
            program.emplace(random, file);
            CheckStart(*program, eventNumber);
        }
        program->form.calls.clear();
        program->form.label.refreshedCaptions.clear();
        const Observed before{program->form.label.caption, random.calls, file.appends,
                              file.bytes.size()};

        Form1& form1 = program->form1;
        Kind kind = Kind::kOther;
        const auto opcode = input.Unsigned(1) % 8;
        switch (opcode) {
            case 0:
                kind = Kind::kDraw;
                form1.Label1_Click();
                break;
            case 1:
            case 2: {
                int16_t code = 0;
                if (opcode == 1) {
                    code = static_cast<int16_t>(static_cast<uint16_t>(input.Unsigned(2)));
                } else {
                    code = kCommandKeys[input.Unsigned(1) % std::size(kCommandKeys)];
                }
                const auto shift = static_cast<int16_t>(input.Unsigned(1) & 7);
                kind = KeyKind(code);
                if (kind == Kind::kSpin && spins++ >= kMaxSpins) {
                    continue;
                }
                form1.Form_KeyDown(code, shift);
                break;
            }
            case 3:
            case 4: {
                const int id = opcode == 3
                                   ? static_cast<int8_t>(input.Unsigned(1))
                                   : static_cast<int32_t>(static_cast<uint32_t>(input.Unsigned(4)));
                kind = MenuKind(id);
                if (kind == Kind::kSpin && spins++ >= kMaxSpins) {
                    continue;
                }
                form1.Menu_Click(id);
                break;
            }
            case 5: {
                const auto after = static_cast<uint16_t>(input.Unsigned(2));
                const size_t pathLength = input.Unsigned(2) % 4097;
                const size_t reasonLength = input.Unsigned(1);
                const auto seed = static_cast<uint8_t>(input.Unsigned(1));
                // Separators, spaces and characters beyond ASCII, where a long message breaks.
                const std::u16string path = u"/" +
                                            Spun(pathLength, seed, u"ab/\\ \u00e9\u2026\ufffd") +
                                            u"/" + std::u16string(kFileName);
                file.failure = {after, {path, Spun(reasonLength, seed, u"abc  -\u00e9x")}};
                break;
            }
            case 6: {
                const auto callsFromNow = input.Unsigned(2);
                const auto pick = static_cast<uint8_t>(input.Unsigned(1));
                const auto raw = static_cast<uint32_t>(input.Unsigned(3));
                random.Plant(callsFromNow, EdgeValue(pick, raw));
                break;
            }
            case 7: {
                kind = Kind::kEnd;
                switch (input.Unsigned(1) % 3) {
                    case 0:
                        form1.Form_Deactivate();
                        break;
                    case 1:
                        form1.Form_Terminate();
                        break;
                    default:
                        program->form.Unload();  // the window closed: the runtime raises Unload
                        break;
                }
                break;
            }
        }
        colorDrawn = colorDrawn || form1.State().ColorOn;
        CheckAfter(*program, random, file, before, kind, colorDrawn, checkedBytes, eventNumber);
    }
    return 0;
}
