#include "save/save_passage.h"

#include <algorithm>
#include <vector>

namespace orvanel {

namespace {

constexpr std::u16string_view kCannotWrite = u"Cannot write file ";

// A message box grows as wide as its longest line, and a path has no spaces to break at.
constexpr size_t kLineWidth = 72;  // characters
constexpr size_t kMostLines = 8;   // of the path or of the reason; more are left out between
constexpr size_t kLinesKeptAtStart = 3;

// The text in lines of at most kLineWidth characters, the first of which starts at a column:
// broken after one of the characters given where it can be, and anywhere in a longer piece. A
// text that takes more than kMostLines keeps its beginning and its end, with "…" between.
std::u16string InLines(std::u16string_view text, size_t column, std::u16string_view breaks) {
    std::vector<std::u16string> lines(1);
    size_t room = kLineWidth - column;
    while (!text.empty()) {
        const size_t after = text.find_first_of(breaks);
        const size_t piece = after == std::u16string_view::npos ? text.size() : after + 1;
        if (lines.back().size() + piece > room && !lines.back().empty()) {
            lines.emplace_back();
            room = kLineWidth;
            continue;
        }
        const size_t taken = std::min(piece, room);
        lines.back() += text.substr(0, taken);
        text.remove_prefix(taken);
        if (taken < piece) {
            lines.emplace_back();
            room = kLineWidth;
        }
    }
    if (lines.size() > kMostLines) {
        const auto end = lines.end() - static_cast<ptrdiff_t>(kMostLines - kLinesKeptAtStart - 1);
        lines.erase(lines.begin() + kLinesKeptAtStart, end);
        lines.insert(lines.begin() + kLinesKeptAtStart, u"\u2026");
    }
    std::u16string joined = lines.front();
    for (size_t i = 1; i < lines.size(); ++i) {
        joined += u"\n" + lines[i];
    }
    return joined;
}

// "Cannot write file <path>:", then the reason, each kept to lines the box can show. The path
// is broken only at folder separators, so that what is on the screen reads as the path.
std::u16string FailureMessage(const runtime::FileError& failure) {
    return std::u16string(kCannotWrite) +
           InLines(failure.path + u":", kCannotWrite.size(), u"/\\") + u"\n" +
           InLines(failure.reason + u".", 0, u" /\\");
}

}  // namespace

std::optional<std::u16string> SavePassage(runtime::Files& files, std::u16string_view caption) {
    runtime::SequentialFile file(files, kSavedPassagesFile);
    file.Print(u"");
    file.Print(caption);
    file.Print(u"");
    if (const auto failure = file.Close()) {
        return FailureMessage(*failure);
    }
    return std::nullopt;
}

}  // namespace orvanel
