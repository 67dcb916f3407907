#pragma once

#include <QCursor>
#include <optional>

namespace Platform::Ui {

// The program's own cursor images by id, registered by the style resources. UI thread only.
void setProgramCursor(int id, const QCursor& cursor);
std::optional<QCursor> programCursor(int id);

} // namespace Platform::Ui
