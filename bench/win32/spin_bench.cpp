// SPIN in the real Win32 window, against the floor a bare window sets: its title changing as the
// program's does, to a passage's number, and a STATIC control of the same size and font changing
// its caption, a thousand times, painting after each change. Each of SPIN's passes changes the
// title too, where a person watches it: a floor without it does half the visible work. The
// STATIC's font has the size SPIN shows the passages in, 20 points: at the opening caption's 26
// the floor would lay out and paint larger text than SPIN does. SPIN and the floor take turns,
// so that a slow spell of the machine falls on both; the ratio is the figure to watch, the
// absolute time is what the user waits.
//
// Needs a display wide enough for the two windows side by side, for instance under Wine:
//   xvfb-run -a -s "-screen 0 1600x900x24" wine.sh PREFIX WINE64 spin_bench.exe [runs]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/form1.h"
#include "bench/win32/bare_window.h"
#include "passages/passage_table.h"
#include "runtime/text.h"
#include "runtime/win32/win32_host.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultRuns = 15;
constexpr int kCaptionChanges = 1000;
constexpr float kPassagePoints = 20.0f;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Whatever the windows have waiting, painting included.
void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Until both windows are on the screen and have been painted once.
void Settle() {
    const auto start = Clock::now();
    while (MillisecondsSince(start) < 500) {
        Pump();
        Sleep(10);
    }
}

// Every table entry in turn, so that the floor paints captions of the same lengths as random
// draws do on average.
std::vector<std::wstring> TableCaptions() {
    std::vector<std::wstring> captions;
    for (int16_t number = 1; number <= orvanel::PassageCount; ++number) {
        captions.push_back(orvanel::runtime::ToWide(orvanel::PassageTable(number)));
    }
    return captions;
}

double TimeSpin(orvanel::Form1& form1) {
    const auto start = Clock::now();
    form1.mnuSpin_Click();
    return MillisecondsSince(start);
}

double TimeFloor(const orvanel::bench::BareWindow& bare, const std::vector<std::wstring>& titles,
                 const std::vector<std::wstring>& captions) {
    const auto start = Clock::now();
    for (int change = 0; change < kCaptionChanges; ++change) {
        const size_t number = static_cast<size_t>(change) % captions.size();
        SetWindowTextW(bare.frame, titles[number].c_str());
        SetWindowTextW(bare.label, captions[number].c_str());
        UpdateWindow(bare.label);
    }
    return MillisecondsSince(start);
}

// The program's titles for the same passages.
std::vector<std::wstring> TableTitles() {
    std::vector<std::wstring> titles;
    for (int16_t number = 1; number <= orvanel::PassageCount; ++number) {
        titles.push_back(L"Orvanel  Quo\u2020e   #" + std::to_wstring(number));
    }
    return titles;
}

// Side by side, so that neither paints under the other.
void PlaceSideBySide(HWND left, HWND right) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(left, MONITOR_DEFAULTTOPRIMARY), &monitor);
    RECT rect;
    GetWindowRect(right, &rect);
    SetWindowPos(left, nullptr, monitor.rcWork.left, monitor.rcWork.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    SetWindowPos(right, nullptr, monitor.rcWork.right - (rect.right - rect.left),
                 monitor.rcWork.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;

    orvanel::runtime::win32::Win32Host host(orvanel::Form1::Design());
    orvanel::Form1 form1(host.Me(), host.RandomSource(), host.FileSystem());
    host.Start(form1);
    const orvanel::bench::BareWindow bare = orvanel::bench::ShowBareWindow(kPassagePoints);
    PlaceSideBySide(host.Window().Handle(), bare.frame);
    Settle();
    // One draw first, so that both loops start from a passage at the draw's font size.
    form1.DrawPassage();
    Pump();

    const std::vector<std::wstring> captions = TableCaptions();
    const std::vector<std::wstring> titles = TableTitles();
    std::vector<double> spins;
    std::vector<double> floors;
    // The two change places every run, so that neither always comes first.
    for (int run = 0; run < runs; ++run) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((run + turn) % 2 == 0) {
                spins.push_back(TimeSpin(form1));
            } else {
                floors.push_back(TimeFloor(bare, titles, captions));
            }
            Pump();  // the ordinary repaint afterwards, untimed
        }
    }

    // Each SPIN is set against the floor timed beside it, so a slow spell that lasts longer than
    // one pair cancels out.
    std::vector<double> ratios;
    for (size_t pair = 0; pair < spins.size(); ++pair) {
        ratios.push_back(spins[pair] / floors[pair]);
    }
    std::printf("runs: %d, medians (min to max)\n", runs);
    std::printf("SPIN (1000 draws with a repaint each): %.1f ms (%.1f to %.1f)\n", Median(spins),
                *std::min_element(spins.begin(), spins.end()),
                *std::max_element(spins.begin(), spins.end()));
    std::printf("floor (1000 x title, STATIC's text and UpdateWindow): %.1f ms (%.1f to %.1f)\n",
                Median(floors), *std::min_element(floors.begin(), floors.end()),
                *std::max_element(floors.begin(), floors.end()));
    std::printf("ratio SPIN / floor, median of the pairs: %.3f (aim: within 1.1)\n",
                Median(ratios));
    return 0;
}
