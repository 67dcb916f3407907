#pragma once

#include "support/UiApplication.h"

#include <QAction>
#include <QMenu>
#include <string>

namespace ShellTest {

// The first member of a fixture whose menus are widgets.
struct UiFirst {
    UiFirst() { TestSupport::ensureUiApplication(); }
};

// A menu as the user sees it, one line per item: the label, the key text in brackets, "(off)" when
// greyed, "(on)" when checked, ">" before a submenu's items (indented); "--" for a separator.
inline std::string recordMenu(const QMenu& menu, int depth = 0) {
    std::string out;
    const std::string indent(size_t(depth) * 2, ' ');
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            out += indent + "--\n";
            continue;
        }
        const QString text = action->text();
        const qsizetype tab = text.indexOf(u'\t');
        out += indent + (tab < 0 ? text : text.left(tab)).toStdString();
        if (tab >= 0)
            out += " [" + text.mid(tab + 1).toStdString() + "]";
        if (!action->isEnabled())
            out += " (off)";
        if (action->isChecked())
            out += " (on)";
        if (action->menu()) {
            out += " >\n" + recordMenu(*action->menu(), depth + 1);
            continue;
        }
        out += "\n";
    }
    return out;
}

} // namespace ShellTest
