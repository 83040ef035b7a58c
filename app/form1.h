#pragma once

// The program's one window and its handlers. The window composes the subsystems: the passages
// and their draw (passages/), the colour schemes (display/) and Save (save/); each handler reads
// as the steps of its algorithm and calls them.

#include <cstdint>

#include "app/window_state.h"
#include "display/schemes.h"
#include "runtime/files.h"
#include "runtime/form.h"
#include "runtime/random.h"

namespace orvanel {

// The window's state fields are its own variables, so the handlers name them directly.
class Form1 final : public runtime::FormEvents, private WindowState {
public:
    enum MenuId : int { mnuExit, mnuPrev, mnuPrint, mnuDisplay, mnuColor, mnuBW, mnuWB, mnuSpin };

    // The window as it stands before Load.
    static const runtime::FormDesign& Design();

    Form1(runtime::Form& me, runtime::Random& random, runtime::Files& files);

    const WindowState& State() const { return *this; }

    void Form_Load() override;
    void DrawPassage();
    void Form_KeyDown(int16_t& KeyCode, int16_t Shift) override;
    void mnuBW_Click();
    void mnuColor_Click();
    void mnuWB_Click();
    void mnuPrint_Click();
    void mnuPrev_Click();
    void mnuSpin_Click();
    void Form_Deactivate() override;
    void Form_Terminate() override;
    void Form_Unload(int16_t& Cancel) override;
    void mnuExit_Click();

    void Label1_Click() override { DrawPassage(); }
    void Menu_Click(int id) override;

private:
    void ShuffleColors();
    // The label in the scheme's colours.
    void ApplyScheme(Scheme scheme);

    runtime::Form& Me;
    runtime::Label& Label1;
    runtime::Random& random_;
    runtime::Files& files_;
};

}  // namespace orvanel
