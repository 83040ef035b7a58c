// SPIN in the real window, against the floor the toolkit sets: the same label, shown on a real
// display, changing its caption a thousand times and repainting after each change. SPIN and the
// floor take turns, so that a slow spell of the machine falls on both; the ratio is the figure to
// watch, the absolute time is what the user waits.
//
// Needs an X display, for instance: xvfb-run -a build-bench/bench/spin_bench [runs]

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/form1.h"
#include "passages/passage_table.h"
#include "runtime/qt/qt_host.h"

namespace {

using orvanel::runtime::qt::QtHost;

constexpr int kDefaultRuns = 15;
constexpr int kCaptionChanges = 1000;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Until the window is on the screen and has been painted once.
bool WaitUntilExposed(QWidget& window) {
    QElapsedTimer waited;
    waited.start();
    while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
        if (waited.elapsed() > 10000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QCoreApplication::processEvents();
    return true;
}

// Every table entry in turn, so that the floor paints captions of the same lengths as random
// draws do on average.
std::vector<QString> TableCaptions() {
    std::vector<QString> captions;
    for (int16_t number = 1; number <= orvanel::PassageCount; ++number) {
        const std::u16string_view caption = orvanel::PassageTable(number);
        captions.push_back(
            QString::fromUtf16(caption.data(), static_cast<qsizetype>(caption.size())));
    }
    return captions;
}

double TimeSpin(orvanel::Form1& form1) {
    QElapsedTimer timer;
    timer.start();
    form1.mnuSpin_Click();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double TimeFloor(QLabel& label, const std::vector<QString>& captions) {
    QElapsedTimer timer;
    timer.start();
    for (int change = 0; change < kCaptionChanges; ++change) {
        label.setText(captions[static_cast<size_t>(change) % captions.size()]);
        label.repaint();
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;

    QtHost host(orvanel::Form1::Design(), argv[0]);
    orvanel::Form1 form1(host.Me(), host.RandomSource(), host.FileSystem());
    host.Start(form1);
    if (!WaitUntilExposed(host.Window())) {
        std::fprintf(stderr, "spin_bench: the window never came on the screen\n");
        return 1;
    }
    // One draw first, so that both loops start from a passage at the draw's font size.
    form1.DrawPassage();
    QCoreApplication::processEvents();

    const std::vector<QString> captions = TableCaptions();
    std::vector<double> spins;
    std::vector<double> floors;
    // The two change places every run, so that neither always comes first.
    for (int run = 0; run < runs; ++run) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((run + turn) % 2 == 0) {
                spins.push_back(TimeSpin(form1));
            } else {
                floors.push_back(TimeFloor(host.Window().Label1(), captions));
            }
            QCoreApplication::processEvents();  // the ordinary repaint afterwards, untimed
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
    std::printf("floor (1000 x setText + repaint of the same label): %.1f ms (%.1f to %.1f)\n",
                Median(floors), *std::min_element(floors.begin(), floors.end()),
                *std::max_element(floors.begin(), floors.end()));
    std::printf("ratio SPIN / floor, median of the pairs: %.3f (aim: within 1.2)\n",
                Median(ratios));
    return 0;
}
