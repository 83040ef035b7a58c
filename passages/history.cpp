#include "passages/history.h"

#include <utility>

namespace orvanel {

void RememberCaption(std::u16string shown, std::u16string& CurrentCaption,
                     std::u16string& PreviousCaption) {
    PreviousCaption = std::move(CurrentCaption);
    CurrentCaption = std::move(shown);
}

}  // namespace orvanel
