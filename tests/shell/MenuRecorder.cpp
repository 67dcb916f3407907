/*
 * Turns a QMenu into text by walking its actions and calling itself for each submenu, so a test
 * can compare a whole menu with one string.
 */
#include "MenuRecorder.h"

#include <QAction>
#include <QMenu>

namespace ShellTest {

std::string recordMenu(const QMenu& menu, int depth) {
    std::string out;
    const std::string indent(size_t(depth) * 2, ' ');
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            out += indent + "--\n";
            continue;
        }
        const QString text = action->text();
        // The key text follows the label after a tab: "Save\tCtrl+S" is written as "Save
        // [Ctrl+S]".
        const qsizetype tab = text.indexOf(u'\t');
        out += indent + (tab < 0 ? text : text.left(tab)).toStdString();
        if (tab >= 0)
            out += " [" + text.mid(tab + 1).toStdString() + "]";
        if (!action->isEnabled())
            out += " (off)";
        if (action->isChecked())
            out += " (on)";
        // The nested call ends its own lines, so no line break is added after it.
        if (action->menu()) {
            out += " >\n" + recordMenu(*action->menu(), depth + 1);
            continue;
        }
        out += "\n";
    }
    return out;
}

} // namespace ShellTest
