#include "app/form1.h"
#include "runtime/host.h"

int main(int argc, char** argv) {
    int status = 0;
    const auto host = orvanel::runtime::CreateHost(argc, argv, orvanel::Form1::Design(), status);
    if (host == nullptr) {
        return status;  // the command line answered, or no window to be had, and said so
    }
    orvanel::Form1 form1(host->Me(), host->RandomSource(), host->FileSystem());
    return host->Run(form1);
}
