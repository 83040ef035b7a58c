#include "runtime/form_base.h"

namespace orvanel::runtime {

void FormBase::Unload() {
    if (unloading_ || ended_) {
        return;
    }
    unloading_ = true;
    int16_t cancel = 0;
    Raise([&cancel](FormEvents& events) { events.Form_Unload(cancel); });
    if (cancel != 0 && !ended_) {
        unloading_ = false;
        return;
    }
    FormBase::End();  // the last form is gone, and with it the program
}

void FormBase::End() {
    if (ended_) {
        return;
    }
    ended_ = true;
    LeaveEventLoop();
}

}  // namespace orvanel::runtime
