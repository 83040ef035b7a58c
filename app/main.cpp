#include "app/form1.h"
#include "runtime/host.h"

int main(int argc, char** argv) {
    const auto host = orvanel::runtime::CreateHost(argc, argv, orvanel::Form1::Design());
    orvanel::Form1 form1(host->Me(), host->Rnd(), host->Disk());
    return host->Run(form1);
}
