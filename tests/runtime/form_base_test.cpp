// The form's life every backend shares, through the fake built on it: an Unload the handlers
// let through ends the program once, a cancelled one leaves it running, and after the end no
// event reaches the handlers.

#include "runtime/form_base.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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

// Handlers that run what the test gives them, as the one event they get.
struct ScriptedEvents final : FormEvents {
    fakes::FakeForm& form;
    std::function<void()> load = [] {};
    std::function<void()> click;
    std::function<void()> menu;

    explicit ScriptedEvents(fakes::FakeForm& f) : form(f) {}
    void Form_Load() override { load(); }
    void Label1_Click() override { click(); }
    void Form_KeyDown(int16_t&, int16_t) override {}
    void Menu_Click(int) override { menu(); }
    void Form_Deactivate() override {}
    void Form_Terminate() override {}
    void Form_Unload(int16_t&) override {}
};

std::vector<std::string> Told(const fakes::FakeForm& form) {
    std::vector<std::string> told;
    for (const std::string& call : form.calls) {
        if (call.starts_with("Announce=")) {
            told.push_back(call.substr(9));
        }
    }
    return told;
}

TEST(FormNewsTest, TheLabelSetByAHandlerIsToldOnceItIsThroughWithTheTitlesNumber) {
    fakes::FakeForm form;
    ScriptedEvents events(form);
    form.Attach(events);
    events.click = [&] {
        for (const char16_t pass : {u'1', u'2', u'3'}) {  // as SPIN: the last passage, once
            form.SetCaption(u"Orvanel  Quo\u2020e   #" + std::u16string(1, pass));
            form.label.SetCaption(u"Psalms 1:" + std::u16string(1, pass));
        }
    };
    form.Raise([](FormEvents& handlers) { handlers.Label1_Click(); });
    EXPECT_EQ(Told(form), (std::vector<std::string>{"Psalms 1:3 Number 3."}));
}

TEST(FormNewsTest, ALabelSetWithoutTheTitleIsToldAloneAndNothingElseIsTold) {
    fakes::FakeForm form;
    ScriptedEvents events(form);
    form.Attach(events);
    const auto click = [&] { form.Raise([](FormEvents& handlers) { handlers.Label1_Click(); }); };
    events.click = [&] { form.label.SetCaption(u"the one before"); };  // Previous
    click();
    click();  // told again, though the label shows the same: the user asked
    events.click = [&] { form.SetCaption(u"a title and no passage"); };
    click();
    events.click = [&] { form.label.SetCaption(u""); };  // Previous before a second draw
    click();
    EXPECT_EQ(Told(form), (std::vector<std::string>{"the one before", "the one before", "Blank."}));
}

TEST(FormNewsTest, AnEventRaisedInsideAHandlerWaitsForTheOutermost) {
    fakes::FakeForm form;
    ScriptedEvents events(form);
    form.Attach(events);
    events.menu = [&] { form.label.SetCaption(u"inner"); };
    events.click = [&] {
        form.label.SetCaption(u"outer");
        form.Raise([](FormEvents& handlers) { handlers.Menu_Click(0); });
        EXPECT_TRUE(Told(form).empty());
    };
    form.Raise([](FormEvents& handlers) { handlers.Label1_Click(); });
    EXPECT_EQ(Told(form), (std::vector<std::string>{"inner"}));
}

// Load, then the window centred and shown; the opening passage waits until the window is on the
// screen, and is told once.
TEST(FormStartTest, LoadThenCentreAndShowWithTheOpeningNewsHeldUntilShown) {
    fakes::FakeForm form;
    ScriptedEvents events(form);
    form.Attach(events);
    events.load = [&] { form.label.SetCaption(u"the opening passage"); };
    form.LoadAndShow();
    EXPECT_EQ(form.calls,
              (std::vector<std::string>{"Label1.Caption=the opening passage",
                                        "Announce=the opening passage", "Centre", "Show"}));
    form.calls.clear();
    form.Shown();
    form.Shown();
    events.click = [&] { form.label.SetCaption(u"a draw"); };
    form.Raise([](FormEvents& handlers) { handlers.Label1_Click(); });
    EXPECT_EQ(form.calls,
              (std::vector<std::string>{"Tell=the opening passage", "Label1.Caption=a draw",
                                        "Announce=a draw", "Tell=a draw"}));
}

TEST(FormStartTest, ALoadThatEndsTheProgramShowsNothing) {
    fakes::FakeForm form;
    ScriptedEvents events(form);
    form.Attach(events);
    events.load = [&] {
        form.label.SetCaption(u"never seen");
        form.End();
    };
    form.LoadAndShow();
    form.Shown();
    EXPECT_EQ(form.calls, (std::vector<std::string>{"Label1.Caption=never seen", "End"}));
    EXPECT_TRUE(form.ended);
}

}  // namespace
}  // namespace orvanel::runtime
