#pragma once

#include "controls/Dialog.h"
#include "controls/DialogItems.h"

#include <cstdint>
#include <string>

namespace Dialog {

// The settings dialogs. Each reads the values in use from their groups of the settings document, and
// when decided writes them back, stores zelto2.ini at once and applies what must change now; cancel
// writes nothing. UI thread only.

// "共通操作の設定": the frame-move and mouse options of the group "Edit".
class GeneralSettingDialog : public DialogTemplate {
public:
    static constexpr char16_t kTitle[] = u"共通操作の設定";
    GeneralSettingDialog() : DialogTemplate(kTitle) {}
    bool show();
};

// "ファイル出力の設定": the sound played after an export and the YUV form of exported files.
class OutputFileSettingDialog : public DialogTemplate {
public:
    static constexpr char16_t kTitle[] = u"ファイル出力の設定";
    OutputFileSettingDialog() : DialogTemplate(kTitle) {}
    bool show();
};

// "キャッシュサイズの設定": the cache sizes, the open-file count and the playback buffering time.
class CacheSizeDialog : public DialogTemplate {
public:
    static constexpr char16_t kTitle[] = u"キャッシュサイズの設定";
    CacheSizeDialog() : DialogTemplate(kTitle) {}
    bool show();
};

// "言語の設定": the interface language, applied at once.
class LanguageDialog : public DialogTemplate {
public:
    static constexpr char16_t kTitle[] = u"言語の設定";
    LanguageDialog() : DialogTemplate(kTitle) {}
    bool show();
};

// "ログの設定": the levels and limits of the group "Logger".
class LogSettingDialog : public DialogTemplate {
public:
    static constexpr char16_t kTitle[] = u"ログの設定";
    LogSettingDialog() : DialogTemplate(kTitle) {}
    bool show();
};

// "グリッド(XY軸)の設定": the current scene's grid, also kept as the default of new scenes.
class GridDialog : public DialogTemplate {
public:
    static constexpr char16_t kTitle[] = u"グリッド(XY軸)の設定";
    GridDialog() : DialogTemplate(kTitle) {}
    bool show();
};

} // namespace Dialog
