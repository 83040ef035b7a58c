/*
 * Scans a caption for its access letter.
 */
#include "runtime/menu_tree.h"

namespace orvanel::runtime {

char16_t AccessLetter(std::u16string_view caption) {
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == u'&' && caption[i + 1] != u'&') {
            return caption[i + 1];
        }
        if (caption[i] == u'&') {
            // Skips the pair's second "&"; otherwise "A&&B" would give B.
            ++i;
        }
    }
    return 0;
}

}  // namespace orvanel::runtime
