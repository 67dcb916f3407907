#pragma once

#include "support/UiApplication.h"

#include <string>

class QMenu;

namespace ShellTest {

// The first member of a fixture whose menus are widgets.
struct UiFirst {
    UiFirst() { TestSupport::ensureUiApplication(); }
};

// A menu as the user sees it, one line per item: the label, the key text in brackets, "(off)" when
// greyed, "(on)" when checked, ">" before a submenu's items (indented); "--" for a separator.
std::string recordMenu(const QMenu& menu, int depth = 0);

} // namespace ShellTest
