#pragma once

// The program's one window and its handlers. The handlers are defined beside the subsystem
// they belong to: the draw, Previous and SPIN in passages/, the colour schemes in display/,
// Save in save/, and the rest here in app/.

#include <cstdint>

#include "app/window_state.h"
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
    // ColorIndex <- a palette index from 1 to 15, drawn from the generator.
    void DrawColorIndex();

    float Rnd(float number) { return random_.Rnd(number); }

    runtime::Form& Me;
    runtime::Label& Label1;
    runtime::Random& random_;
    runtime::Files& files_;
};

}  // namespace orvanel
