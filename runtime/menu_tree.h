#pragma once

// The menu's design turned into a toolkit's menus, the same way on every backend: items in
// design order, an item with children a drop-down of its parent, any other item a command.
// The backend says how to make each with its own handles.

#include <algorithm>
#include <map>
#include <span>
#include <string_view>

#include "runtime/form.h"

namespace orvanel::runtime {

inline bool HasChildren(std::span<const MenuItemDesign> menu, int id) {
    return std::any_of(menu.begin(), menu.end(),
                       [id](const MenuItemDesign& other) { return other.parent == id; });
}

// Calls addDropDown(item, parent), which returns the new drop-down's handle, or
// addCommand(item, parent) for each item, where parent is the handle of the item's drop-down,
// or bar for an item of the menu bar itself.
template <typename Handle, typename AddDropDown, typename AddCommand>
void BuildMenuTree(std::span<const MenuItemDesign> menu, Handle bar, AddDropDown addDropDown,
                   AddCommand addCommand) {
    std::map<int, Handle> dropDowns;
    for (const MenuItemDesign& item : menu) {
        const Handle parent =
            item.parent == MenuItemDesign::kNoParent ? bar : dropDowns.at(item.parent);
        if (HasChildren(menu, item.id)) {
            dropDowns[item.id] = addDropDown(item, parent);
        } else {
            addCommand(item, parent);
        }
    }
}

// The letter a caption's "&" marks, or 0 for none; "&&" is a plain ampersand.
char16_t AccessLetter(std::u16string_view caption);

}  // namespace orvanel::runtime
