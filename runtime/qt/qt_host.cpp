#include "runtime/qt/qt_host.h"

namespace orvanel::runtime {

std::unique_ptr<Host> CreateHost(int& argc, char** argv, const FormDesign& design) {
    return std::make_unique<qt::QtHost>(argc, argv, design);
}

}  // namespace orvanel::runtime

namespace orvanel::runtime::qt {

QtHost::QtHost(int& argc, char** argv, const FormDesign& design) {
    if (QCoreApplication::instance() == nullptr) {
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    // The program ends through End alone: the window closing is one of the handlers' events.
    QApplication::setQuitOnLastWindowClosed(false);
    form_ = std::make_unique<QtForm>(design);
}

QtHost::~QtHost() = default;

void QtHost::Start(FormEvents& events) {
    form_->Attach(events);
    form_->LoadAndShow();
}

int QtHost::Run(FormEvents& events) {
    Start(events);
    if (form_->HasEnded()) {
        return 0;
    }
    return QApplication::exec();
}

}  // namespace orvanel::runtime::qt
