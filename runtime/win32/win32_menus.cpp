#include "runtime/win32/win32_menus.h"

#include <cwctype>

#include "runtime/menu_tree.h"
#include "runtime/text.h"
#include "runtime/win32/win32_failure.h"

namespace orvanel::runtime::win32 {

namespace {

wchar_t Upper(wint_t character) {
    return static_cast<wchar_t>(std::towupper(character));
}

}  // namespace

Win32Menus::Win32Menus(const FormDesign& design)
    : owned_(ThrowLastErrorIfNull(CreateMenu(), "CreateMenu")), bar_(owned_.get()) {
    BuildMenuTree(
        design.menu, bar_,
        [](const MenuItemDesign& item, HMENU parent) {
            // Ours until the parent holds it.
            unique_hmenu dropDown(ThrowLastErrorIfNull(CreatePopupMenu(), "CreatePopupMenu"));
            ThrowLastErrorIfNull(AppendMenuW(parent, MF_POPUP | MF_STRING,
                                             reinterpret_cast<UINT_PTR>(dropDown.get()),
                                             ToWide(item.caption).c_str()),
                                 "AppendMenuW");
            return dropDown.release();
        },
        [](const MenuItemDesign& item, HMENU parent) {
            ThrowLastErrorIfNull(
                AppendMenuW(parent, MF_STRING, CommandId(item.id), ToWide(item.caption).c_str()),
                "AppendMenuW");
        });
    for (const MenuItemDesign& item : design.menu) {
        const char16_t letter = AccessLetter(item.caption);
        if (item.parent == MenuItemDesign::kNoParent && letter != 0) {
            accessKeys_ += Upper(letter);
        }
    }
}

// A menu's command: a notification code of 0 and no control.
std::optional<int> Win32Menus::CommandOf(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) != 0 || lParam != 0 || LOWORD(wParam) < kFirstCommand) {
        return std::nullopt;
    }
    return LOWORD(wParam) - kFirstCommand;
}

// A letter key's virtual-key code is its capital; the codes above 'Z' are other keys (F4 is
// 's'), so only the letters' own range is looked up.
bool Win32Menus::IsAccessKey(WPARAM virtualKey) const {
    return virtualKey >= 'A' && virtualKey <= 'Z' &&
           accessKeys_.find(static_cast<wchar_t>(virtualKey)) != std::wstring::npos;
}

bool Win32Menus::IsAccessChar(WPARAM character) const {
    return character <= 0xFFFF &&
           accessKeys_.find(Upper(static_cast<wint_t>(character))) != std::wstring::npos;
}

}  // namespace orvanel::runtime::win32
