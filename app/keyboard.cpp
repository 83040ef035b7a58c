#include <array>

#include "app/form1.h"

namespace orvanel {

// Every key code runs its command whatever modifiers are held; all other codes do nothing.
void Form1::Form_KeyDown(int16_t& KeyCode, int16_t /*Shift*/) {
    struct KeyCommand {
        int16_t keyCode;
        void (Form1::*command)();
    };
    static constexpr std::array<KeyCommand, 11> kKeyCommands = {{
        {8, &Form1::mnuPrev_Click},    // Backspace
        {9, &Form1::DrawPassage},      // Tab
        {13, &Form1::DrawPassage},     // Enter
        {27, &Form1::mnuExit_Click},   // Esc
        {32, &Form1::DrawPassage},     // Space
        {66, &Form1::DrawPassage},     // B
        {67, &Form1::ShuffleColors},   // C
        {78, &Form1::DrawPassage},     // N
        {83, &Form1::mnuPrint_Click},  // S
        {86, &Form1::DrawPassage},     // V
        {90, &Form1::mnuSpin_Click},   // Z
    }};

    for (const auto& [keyCode, command] : kKeyCommands) {
        if (keyCode == KeyCode) {
            (this->*command)();
            return;
        }
    }
}

}  // namespace orvanel
