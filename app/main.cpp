#include "app/form1.h"
#include "runtime/host.h"
#if !defined(_WIN32)
#include "runtime/posix/command_line.h"
#include "runtime/posix/standard_streams.h"
#endif

int main(int argc, char** argv) {
#if !defined(_WIN32)
    // Before the toolkit: whatever streams the launcher left, and no display for --help.
    orvanel::runtime::posix::SettleStandardStreams();
    if (const auto status = orvanel::runtime::posix::AnswerCommandLine(argc, argv)) {
        return *status;
    }
#endif
    const auto host = orvanel::runtime::CreateHost(argc, argv, orvanel::Form1::Design());
    orvanel::Form1 form1(host->Me(), host->RandomSource(), host->FileSystem());
    return host->Run(form1);
}
