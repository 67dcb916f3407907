#pragma once

namespace System {

// The program's data folders the menus open, in menu order: the menu text and the folder to expand.
struct DataFolder {
    const char16_t* label;
    const char16_t* folder;
};

inline constexpr DataFolder DataFolders[] = {
    {u"アプリケーションデータフォルダ", u"%AppData%/"},
    {u"スクリプトフォルダ", u"%Script%/"},
    {u"プラグインフォルダ", u"%Plugin%/"},
    {u"図形ファイルフォルダ", u"%Figure%/"},
    {u"遷移画像ファイルフォルダ", u"%Transition%/"},
    {u"エイリアスファイルフォルダ", u"%Alias%/"},
    {u"初期値・プリセットフォルダ", u"%Default%/"},
    {u"バックアップファイルフォルダ", u"%Backup%/"},
    {u"ログファイルフォルダ", u"%Log%/"},
    {u"言語ファイルフォルダ", u"%Language%/"},
};

} // namespace System
