// The form's life every backend shares, through the fake built on it: an Unload the handlers
// let through ends the program once, a cancelled one leaves it running, and after the end no
// event reaches the handlers.

#include "runtime/form_base.h"

#include <gtest/gtest.h>

#include "tests/fakes/fake_runtime.h"

namespace orvanel::runtime {
namespace {

// Handlers that only count what they are given, and cancel Unload when told to.
struct CountingEvents final : FormEvents {
    int unloads = 0;
    int clicks = 0;
    int16_t cancel = 0;

    void Form_Load() override {}
    void Label1_Click() override { ++clicks; }
    void Form_KeyDown(int16_t&, int16_t) override {}
    void Menu_Click(int) override {}
    void Form_Deactivate() override {}
    void Form_Terminate() override {}
    void Form_Unload(int16_t& Cancel) override {
        ++unloads;
        Cancel = cancel;
    }
};

TEST(FormBaseTest, AnUnloadTheHandlersLetThroughEndsTheProgram) {
    fakes::FakeForm form;
    CountingEvents events;
    form.Attach(events);
    form.CloseBox();
    EXPECT_EQ(events.unloads, 1);
    EXPECT_TRUE(form.ended);
    EXPECT_TRUE(form.HasEnded());
    form.Raise([](FormEvents& handlers) { handlers.Label1_Click(); });
    EXPECT_EQ(events.clicks, 0);
}

TEST(FormBaseTest, ACancelledUnloadLeavesTheProgramRunningAndMayComeAgain) {
    fakes::FakeForm form;
    CountingEvents events;
    events.cancel = 1;
    form.Attach(events);
    form.CloseBox();
    EXPECT_FALSE(form.HasEnded());
    form.Raise([](FormEvents& handlers) { handlers.Label1_Click(); });
    EXPECT_EQ(events.clicks, 1);
    events.cancel = 0;
    form.CloseBox();
    EXPECT_EQ(events.unloads, 2);
    EXPECT_TRUE(form.HasEnded());
}

TEST(FormBaseTest, EndComesOnceAndUnloadAfterItRaisesNothing) {
    fakes::FakeForm form;
    CountingEvents events;
    form.Attach(events);
    form.End();
    form.End();
    form.Unload();
    EXPECT_EQ(events.unloads, 0);
    EXPECT_EQ(form.calls, (std::vector<std::string>{"End", "End", "Unload"}));
    EXPECT_TRUE(form.ended);
}

}  // namespace
}  // namespace orvanel::runtime
