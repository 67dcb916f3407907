#pragma once

namespace Window {

// Qt's own dialogs, message boxes and menus in the style's colours ([Color] of style.conf), as the
// program's windows are. Needs the settings service. UI thread only.
void applyStyleToToolkit();

// Qt's own texts (standard buttons, file dialogs) in the interface language: Japanese with the built-in
// texts, else that of the language file in force. Run again after every language change. UI thread only.
void applyLanguageToToolkit();

} // namespace Window
