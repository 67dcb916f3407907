#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Edit {

// One entry of a popup menu: its text, what choosing it runs, and whether it can be chosen.
struct MenuItem {
    std::u16string text;
    std::function<void()> action;
    bool enabled = true;
};
using MenuItems = std::vector<MenuItem>;

} // namespace Edit
