// A soak: 100 000 draws, then 100 SPINs, with the process's resident memory sampled after every
// 10 000 draws and every 10 SPINs, to see whether it stays flat. Every hundredth draw is followed
// by a Previous and a save, so their paths soak too. The figures are printed, never judged: the
// baseline is the memory after Load, in the same run, and the change after the first sample
// says whether anything grows with use.
//
//   soak_bench            on ports that do nothing, no display needed
//   soak_bench --window   in the real window, on a display: xvfb-run -a soak_bench --window

#include <QApplication>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/form1.h"
#include "bench/null_runtime.h"
#include "runtime/files.h"
#include "runtime/qt/qt_host.h"
#include "runtime/random.h"

namespace {

constexpr int kDraws = 100000;
constexpr int kDrawsPerSample = 10000;
constexpr int kDrawsPerSave = 100;
constexpr int kSpins = 100;
constexpr int kSpinsPerSample = 10;

// Resident and peak resident memory, from the kernel's own accounting.
struct Memory {
    long rssKib = 0;
    long hwmKib = 0;
};

Memory Sample() {
    Memory memory;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) {
            memory.rssKib = std::stol(line.substr(6));
        } else if (line.starts_with("VmHWM:")) {
            memory.hwmKib = std::stol(line.substr(6));
        }
    }
    return memory;
}

// Saves that succeed and keep only a count, so the soak writes nothing to the disk.
class CountingFiles final : public orvanel::runtime::Files {
public:
    size_t bytes = 0;

    std::optional<orvanel::runtime::FileError> Append(std::u16string_view /*name*/,
                                                      std::string_view block) override {
        bytes += block.size();
        return std::nullopt;
    }
};

class Table {
public:
    Table() {
        std::printf("%-6s %7s %10s %10s %9s %9s %8s\n", "phase", "done", "VmRSS KiB", "VmHWM KiB",
                    "RSS/load", "HWM/load", "ms");
        clock_ = std::chrono::steady_clock::now();
        Row("load", 0);
    }

    void Row(const char* phase, int done) {
        const Memory now = Sample();
        if (done == 0) {
            start_ = now;
        }
        const auto elapsed = std::chrono::steady_clock::now() - clock_;
        std::printf("%-6s %7d %10ld %10ld %9.3f %9.3f %8.0f\n", phase, done, now.rssKib, now.hwmKib,
                    static_cast<double>(now.rssKib) / static_cast<double>(start_.rssKib),
                    static_cast<double>(now.hwmKib) / static_cast<double>(start_.hwmKib),
                    std::chrono::duration<double, std::milli>(elapsed).count());
        if (!warmed_ && done > 0) {
            warm_ = now;  // the first sample after use, past the allocations of a first draw
            warmed_ = true;
        }
        last_ = now;
    }

    void Summary() const {
        std::printf(
            "\nchange from the first sample after use to the last: VmRSS %+ld KiB, "
            "VmHWM %+ld KiB\n",
            last_.rssKib - warm_.rssKib, last_.hwmKib - warm_.hwmKib);
    }

private:
    Memory start_;
    std::chrono::steady_clock::time_point clock_;
    bool warmed_ = false;
    Memory warm_;
    Memory last_;
};

// Draws and SPINs on the given window, with `settle` run at every sample (the window's paint).
void Soak(orvanel::Form1& form1, const std::function<void()>& settle) {
    Table table;
    for (int draw = 1; draw <= kDraws; ++draw) {
        form1.DrawPassage();
        if (draw % kDrawsPerSave == 0) {
            form1.mnuPrev_Click();
            form1.mnuPrint_Click();
        }
        if (draw % kDrawsPerSample == 0) {
            settle();
            table.Row("draws", draw);
        }
    }
    for (int spin = 1; spin <= kSpins; ++spin) {
        form1.mnuSpin_Click();
        if (spin % kSpinsPerSample == 0) {
            settle();
            table.Row("spins", spin);
        }
    }
    table.Summary();
}

int SoakOnNullPorts() {
    std::printf("soak: Form1 on ports that do nothing\n\n");
    orvanel::bench::NullForm form;
    orvanel::runtime::Generator generator;
    CountingFiles files;
    orvanel::Form1 form1(form, generator, files);
    form1.Form_Load();
    Soak(form1, [] {});
    std::printf("saved %zu bytes\n", files.bytes);
    return 0;
}

int SoakInWindow(const char* programPath) {
    using orvanel::runtime::qt::QtHost;
    QtHost host(orvanel::Form1::Design(), programPath);
    CountingFiles files;  // not the host's disk: the soak writes no file
    orvanel::Form1 form1(host.Me(), host.RandomSource(), files);
    host.Start(form1);
    for (int wait = 0; wait < 1000; ++wait) {
        const QWindow* const window = host.Window().windowHandle();
        if (window != nullptr && window->isExposed()) {
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    std::printf("soak: Form1 in the real window (%s)\n\n",
                QApplication::platformName().toUtf8().constData());
    Soak(form1, [] { QCoreApplication::processEvents(); });
    std::printf("saved %zu bytes\n", files.bytes);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--window") == 0) {
        return SoakInWindow(argv[0]);
    }
    return SoakOnNullPorts();
}
