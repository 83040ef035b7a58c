#include "passages/passage_table.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace orvanel {

namespace {

// The captions one after another, each ended by a line feed, which no caption holds. A byte
// stands for each character: the captions keep to printable ASCII and U+00A0, whose bytes are
// their UTF-16 code units, so the table takes half the room it would as UTF-16.
constexpr char kText[] =
#include "passages/passage_table.inc"
    ;
constexpr std::string_view kCaptions{kText, sizeof(kText) - 1};

constexpr char16_t Widened(char c) {
    return static_cast<char16_t>(static_cast<unsigned char>(c));
}

constexpr size_t LineCount() {
    size_t lines = 0;
    for (const char c : kCaptions) {
        lines += c == '\n' ? 1 : 0;
    }
    return lines;
}
static_assert(LineCount() == PassageCount && kCaptions.back() == '\n');

// The table in UTF-16, widened once, when it is first asked for. It goes on the heap: as arrays,
// the compiler would widen the text at compile time and store the UTF-16 in the .exe again, and
// would store the views' zeros in it too.
class Table {
public:
    Table() : text_(kCaptions.size(), u'\n') {
        captions_.reserve(PassageCount);
        size_t start = 0;
        for (size_t i = 0; i < kCaptions.size(); ++i) {
            if (kCaptions[i] == '\n') {
                captions_.push_back(std::u16string_view(text_).substr(start, i - start));
                start = i + 1;
            } else {
                text_[i] = Widened(kCaptions[i]);
            }
        }
    }

    std::u16string_view At(size_t index) const { return captions_.at(index); }

private:
    std::u16string text_;
    std::vector<std::u16string_view> captions_;
};

// Entry 123 widened at compile time, so that OpeningCaption is a constant and no other file's
// start-up has to wait for the table.
constexpr std::string_view kOpeningText = [] {
    size_t start = 0;
    for (int n = 1; n < 123; ++n) {
        start = kCaptions.find('\n', start) + 1;
    }
    return kCaptions.substr(start, kCaptions.find('\n', start) - start);
}();
constexpr auto kOpening = [] {
    std::array<char16_t, kOpeningText.size()> text{};
    for (size_t i = 0; i < text.size(); ++i) {
        text[i] = Widened(kOpeningText[i]);
    }
    return text;
}();

}  // namespace

std::u16string_view PassageTable(int16_t number) {
    static const Table table;
    return table.At(static_cast<size_t>(number - 1));
}

const std::u16string_view OpeningCaption{kOpening.data(), kOpening.size()};

const std::u16string_view FallbackCaption =
    u"Psalms 119:162 -> I rejoice at thy word, as one that findeth great spoil.";

}  // namespace orvanel
