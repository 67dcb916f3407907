/*
 * Starts xdg-open detached with the path as one argument. No shell is involved, so spaces and
 * quotes in the path need no escaping.
 */
#include "platform/ui/Desktop.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace Platform::Ui {

std::optional<std::u16string> openFolder(const std::u16string& path) {
    QProcess opener;
    opener.setProgram(QStringLiteral("xdg-open"));
    opener.setArguments({QString::fromStdU16String(path)});
    if (opener.startDetached())
        return std::nullopt;
    return (opener.program() + QStringLiteral(": ") + opener.errorString()).toStdU16String();
}

} // namespace Platform::Ui
