/*
 * Turns the form's menu design into a Win32 menu bar, with one callback for drop-downs and one for
 * commands, and gathers the access letters of the top-level items in accessKeys_.
 */
#include <cwctype>

#include "runtime/menu_tree.h"
#include "runtime/win32/win32_form.h"

namespace orvanel::runtime::win32 {

void Win32Form::BuildMenu(const FormDesign& design) {
    menu_ = CreateMenu();
    BuildMenuTree(
        design.menu, menu_,
        [](const MenuItemDesign& item, HMENU parent) {
            HMENU dropDown = CreatePopupMenu();
            // With MF_POPUP the id argument carries the drop-down's handle. The parent menu owns
            // it from here on and destroys it along with itself.
            AppendMenuW(parent, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(dropDown),
                        ToWide(item.caption).c_str());
            return dropDown;
        },
        [](const MenuItemDesign& item, HMENU parent) {
            AppendMenuW(parent, MF_STRING, CommandId(item.id), ToWide(item.caption).c_str());
        });
    // Alt with one of these letters belongs to the menu bar.
    for (const MenuItemDesign& item : design.menu) {
        const char16_t letter = AccessLetter(item.caption);
        if (item.parent == MenuItemDesign::kNoParent && letter != 0) {
            // Kept in upper case, so a letter must be upper-cased before it is looked up here.
            accessKeys_ += static_cast<wchar_t>(std::towupper(static_cast<wint_t>(letter)));
        }
    }
}

}  // namespace orvanel::runtime::win32
