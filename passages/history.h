#pragma once

// What Previous brings back: the caption shown after the draw before the latest.

#include <string>

namespace orvanel {

// The caption a draw has just shown becomes CurrentCaption, and the one before it
// PreviousCaption. Only draws come here: the opening caption, and what Previous brings back,
// never enter the history.
void RememberCaption(std::u16string shown, std::u16string& CurrentCaption,
                     std::u16string& PreviousCaption);

}  // namespace orvanel
