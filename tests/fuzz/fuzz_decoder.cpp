// The events an input asks for, played at the program: the keys, menu ids, failing saves,
// planted generator answers and ends that fuzz_decoder.h lays out.

#include "tests/fuzz/fuzz_decoder.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace orvanel::fuzz {
namespace {

constexpr int kMaxSpins = 1;

// The program's own keys, so that short inputs reach every command.
constexpr int16_t kCommandKeys[] = {8, 9, 13, 27, 32, 66, 67, 78, 83, 86, 90};
constexpr int16_t kKeyPrev = 8;
constexpr int16_t kKeyEsc = 27;
constexpr int16_t kKeySave = 83;
constexpr int16_t kKeySpin = 90;

// Text of a given length from an alphabet, in a pattern the seed picks.
std::u16string Spun(size_t length, uint8_t seed, std::u16string_view alphabet) {
    std::u16string text;
    for (size_t i = 0; i < length; ++i) {
        text += alphabet[(seed * (i + 1) + i / 5) % alphabet.size()];
    }
    return text;
}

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

// Opcodes 1 and 2: any key code, or one of the program's own.
std::optional<Kind> PlayKey(Reader& input, Form1& form1, bool anyCode, int& spins) {
    int16_t code = 0;
    if (anyCode) {
        code = static_cast<int16_t>(static_cast<uint16_t>(input.Unsigned(2)));
    } else {
        code = kCommandKeys[input.Unsigned(1) % std::size(kCommandKeys)];
    }
    const auto shift = static_cast<int16_t>(input.Unsigned(1) & 7);
    const Kind kind = KeyKind(code);
    if (kind == Kind::kSpin && spins++ >= kMaxSpins) {
        return std::nullopt;
    }
    form1.Form_KeyDown(code, shift);
    return kind;
}

// Opcodes 3 and 4: a menu id near the menu's own, or any at all.
std::optional<Kind> PlayMenu(Reader& input, Form1& form1, bool narrow, int& spins) {
    const int id = narrow ? static_cast<int8_t>(input.Unsigned(1))
                          : static_cast<int32_t>(static_cast<uint32_t>(input.Unsigned(4)));
    const Kind kind = MenuKind(id);
    if (kind == Kind::kSpin && spins++ >= kMaxSpins) {
        return std::nullopt;
    }
    form1.Menu_Click(id);
    return kind;
}

// Opcode 5: the next save fails part way.
void ArmFailure(Reader& input, FuzzFile& file) {
    const auto after = static_cast<uint16_t>(input.Unsigned(2));
    const size_t pathLength = input.Unsigned(2) % 4097;
    const size_t reasonLength = input.Unsigned(1);
    const auto seed = static_cast<uint8_t>(input.Unsigned(1));
    // Separators, spaces and characters beyond ASCII, where a long message breaks.
    const std::u16string path = u"/" + Spun(pathLength, seed, u"ab/\\ \u00e9\u2026\ufffd") + u"/" +
                                std::u16string(kFileName);
    file.failure = {after, {path, Spun(reasonLength, seed, u"abc  -\u00e9x")}};
}

// Opcode 6: a generator call to come answers a chosen value.
void PlantAnswer(Reader& input, FuzzRandom& random) {
    const auto callsFromNow = input.Unsigned(2);
    const auto pick = static_cast<uint8_t>(input.Unsigned(1));
    const auto raw = static_cast<uint32_t>(input.Unsigned(3));
    random.Plant(callsFromNow, EdgeValue(pick, raw));
}

// Opcode 7: the window's own ends.
void EndWindow(Reader& input, Program& program) {
    switch (input.Unsigned(1) % 3) {
        case 0:
            program.form1.Form_Deactivate();
            break;
        case 1:
            program.form1.Form_Terminate();
            break;
        default:
            program.form.Unload();  // the window closed: the runtime raises Unload
            break;
    }
}

}  // namespace

std::optional<Kind> PlayEvent(Reader& input, Program& program, FuzzRandom& random, FuzzFile& file,
                              int& spins) {
    Form1& form1 = program.form1;
    switch (input.Unsigned(1) % 8) {
        case 0:
            form1.Label1_Click();
            return Kind::kDraw;
        case 1:
            return PlayKey(input, form1, /*anyCode=*/true, spins);
        case 2:
            return PlayKey(input, form1, /*anyCode=*/false, spins);
        case 3:
            return PlayMenu(input, form1, /*narrow=*/true, spins);
        case 4:
            return PlayMenu(input, form1, /*narrow=*/false, spins);
        case 5:
            ArmFailure(input, file);
            return Kind::kOther;
        case 6:
            PlantAnswer(input, random);
            return Kind::kOther;
        default:
            EndWindow(input, program);
            return Kind::kEnd;
    }
}

}  // namespace orvanel::fuzz
