/*
 * Shows the settings dialogs and carries accepted values into the settings document, the bound
 * groups and the running services. Each show first brings the document up to date through
 * settingsInUse, builds its rows and runs create. On acceptance a SettingWriter collects the
 * values, and its commit reloads the touched groups and stores the file. Where rows come from a
 * table, the item vector keeps the table's order, and that shared index is the only link between
 * an item and its key. Caches, file handles, the language and the current scene's grid are updated
 * by direct calls as well.
 */
#include "controls/SettingDialogs.h"

#include "controls/FileDialog.h"
#include "core/Config.h"
#include "core/IniFile.h"
#include "core/Number.h"
#include "core/Provider.h"
#include "core/SettingService.h"
#include "core/Text.h"
#include "core/TranslateService.h"
#include "media/YuvFormat.h"
#include "render/CacheService.h"
#include "render/InputService.h"
#include "timeline/EditService.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace Dialog {

namespace {

constexpr char16_t kInvalidValue[] = u"値が不正です";

// One value of the settings document.
struct SettingKey {
    const char* section;
    const char* key;
};

// The document with the values in use: every bound group stores its members first.
std::shared_ptr<System::IniFile> settingsInUse() {
    std::shared_ptr<System::IniFile> document = Setting::getSettingDocument();
    System::Config::Binding::storeAll(*document);
    return document;
}

// Text that does not parse as a whole number gives the default, so a damaged entry still shows a
// usable value.
int32_t readInt(const System::IniFile& document, SettingKey key, int32_t defaultValue) {
    const std::string& text = document.findSection(key.section).findValue(key.key).text;
    return System::Number::parseInt(text).value_or(defaultValue);
}

// Unlike readInt, the default stands in only for a key that is absent. A key stored with empty
// text is returned empty, so a move amount the user cleared does not come back as its default.
std::u16string readText(const System::IniFile& document, SettingKey key, std::u16string_view defaultValue) {
    const System::IniFile::SectionRef section = document.findSection(key.section);
    if (section.section->find(std::string_view(key.key)) == section.section->end())
        return std::u16string(defaultValue);
    return System::toWideString(section.findValue(key.key).text);
}

// Writes decided values into the document, has the groups that hold them load them again and stores
// zelto2.ini at once.
class SettingWriter {
public:
    explicit SettingWriter(std::shared_ptr<System::IniFile> document) : document_(std::move(document)) {}

    void set(SettingKey key, int32_t value) { set(key, std::to_string(value)); }
    void set(SettingKey key, const std::u16string& value) { set(key, System::toUtf8String(value)); }

    // The reload matters beyond the present values: settingsInUse copies the bound members over
    // the document, so a group left with old members would undo the change the next time a dialog
    // opens. Sets made after a commit need another commit.
    void commit() {
        for (const std::string& section : sections_)
            System::Config::Binding::reloadSection(*document_, section);
        Setting::writeSettingDocument();
    }

private:
    void set(SettingKey key, std::string text) {
        document_->getValue(key.section, key.key).text = std::move(text);
        // A set, so a group is reloaded once however many of its keys were written.
        sections_.insert(key.section);
    }

    std::shared_ptr<System::IniFile> document_;
    std::set<std::string> sections_;
};

// A list row: its label, the value's key and default, and the choices in index order.
struct ListSetting {
    const char16_t* label;
    SettingKey key;
    int32_t defaultValue;
    // The position in this list is the number stored in the settings. Inserting or reordering
    // choices changes what already saved values mean; new ones belong at the end.
    std::vector<const char16_t*> choices;
};

DialogItemListBox* addListSetting(DialogTemplate& dialog, const System::IniFile& document,
                                  const ListSetting& setting) {
    DialogItemListBox* item =
        dialog.addListBox(setting.label, readInt(document, setting.key, setting.defaultValue));
    for (const char16_t* choice : setting.choices)
        item->addString(choice);
    return item;
}

struct IntegerSetting {
    const char16_t* label;
    SettingKey key;
    int32_t defaultValue;
    int32_t min;
    int32_t max; // kMemory: the machine's memory in MB
};

// Marks a maximum that is known only at run time. It is negative so that it cannot be confused
// with the real limits in the tables; addIntegers replaces it.
constexpr int32_t kMemory = -1;

struct TextSetting {
    const char16_t* label;
    SettingKey key;
    const char16_t* defaultValue;
};

// Built on the first call and kept, since rows holding a vector cannot be constexpr like the other
// tables. GeneralSettingDialog::show walks it twice, to build the rows and to store them, and
// relies on the same order both times.
const std::vector<ListSetting>& generalLists() {
    static const std::vector<ListSetting> lists{
        {u"フレーム移動時の範囲選択",
         {"Edit", "MoveFrameSelectRangeMode"},
         1,
         {u"しない", u"Shiftキーを押しながらフレーム移動した時"}},
        {u"ダイアログをEnterキーで決定",
         {"Edit", "EnableEnterSubmit"},
         0,
         {u"決定ボタンが無い時のみ", u"する"}},
        {u"Alt+左クリックドラックで右クリックドラック操作",
         {"Edit", "AltLeftClickToRightClick"},
         0,
         {u"しない", u"する"}},
    };
    return lists;
}

// Kept as text because the unit is part of the value: "5f" is five frames, while a bare "30" is
// thirty seconds.
constexpr TextSetting kMoveAmounts[] = {
    {u"カスタムフレーム移動A", {"Edit", "CustomMoveFrameA"}, u"5f"},
    {u"カスタムフレーム移動B", {"Edit", "CustomMoveFrameB"}, u"1"},
    {u"カスタムフレーム移動C", {"Edit", "CustomMoveFrameC"}, u"30"},
    {u"カスタムフレーム移動D", {"Edit", "CustomMoveFrameD"}, u"60"},
};

// Each row gives label, key, default, minimum and maximum. The image cache, for example, starts at
// 768 and accepts 100 up to the machine's memory. The row order is tied to CacheRow below.
constexpr IntegerSetting kCacheSizes[] = {
    {u"画像キャッシュサイズ [MB]", {"Cache", "ImageCacheSize"}, 768, 100, kMemory},
    {u"音声キャッシュサイズ [MB]", {"Cache", "AudioCacheSize"}, 64, 10, kMemory},
    {u"音声波形キャッシュサイズ [MB]", {"Cache", "WaveformCacheSize"}, 64, 10, kMemory},
    {u"モデルデータキャッシュサイズ [MB]", {"Cache", "ModelCacheSize"}, 64, 10, kMemory},
    {u"VRAMデータキャッシュサイズ [MB]", {"Cache", "VramCacheSize"}, 384, 0, 65536},
    {u"ファイルハンドルキャッシュ数", {"Input", "FileHandleMax"}, 20, 5, 200},
    {u"プレビュー再生のバッファリング時間 [ms]", {"Player", "BufferTime"}, 500, 100, 30000},
};
// Indexes into kCacheSizes, used by CacheSizeDialog::show to pick the values it passes to the
// services. A row added or moved in the table must be added or moved here too, or a size would
// reach the wrong cache.
enum CacheRow { kImage, kAudio, kWaveform, kModel, kVram, kFileHandles, kBufferTime };

const std::vector<ListSetting>& logLists() {
    // Shared by the three rows below, whose defaults are positions in it: 2 is INFO, 4 is ERROR
    // and 0 is NONE. It must be declared first because the rows copy it.
    static const std::vector<const char16_t*> levels{u"NONE", u"VERBOSE", u"INFO", u"WARN", u"ERROR"};
    static const std::vector<ListSetting> lists{
        {u"ログウィンドウの表示対象レベル", {"Logger", "ViewLogLevel"}, 2, levels},
        {u"ログファイルの記録対象レベル", {"Logger", "FileLogLevel"}, 4, levels},
        {u"OutputDebugStringの出力対象レベル", {"Logger", "DebuggerLogLevel"}, 0, levels},
    };
    return lists;
}

constexpr IntegerSetting kLogLimits[] = {
    {u"ログウィンドウの最大行数", {"Logger", "MaxViewLine"}, 200, 1, 10000},
    {u"ログファイルの最大ファイル数", {"Logger", "MaxFileNum"}, 5, 1, 100},
};

constexpr SettingKey kSoundFile{"Edit", "OutputCompleteSoundFile"};
constexpr SettingKey kYuvColorSpace{"Direct3D", "OutputYUVColorSpace"};
constexpr SettingKey kYuvColorRange{"Direct3D", "OutputYUVColorRange"};
constexpr SettingKey kLanguage{"Translate", "Language"};
constexpr SettingKey kGridWidth{"Edit", "GridWidth"};
constexpr SettingKey kGridHeight{"Edit", "GridHeight"};
constexpr SettingKey kGridX{"Edit", "GridX"};
constexpr SettingKey kGridY{"Edit", "GridY"};

constexpr char16_t kAutomatic[] = u"自動";
constexpr char16_t kDefaultLanguage[] = u"Default";

// The result serves only as the upper limit of the cache fields. The fixed fallback covers both a
// missing service and a memory size that was not determined.
int32_t memoryMegabytes() {
    constexpr int32_t unknown = 16384;
    const Setting::SettingService* settings = Setting::SettingService::instance();
    return settings && settings->system.memorySize > 0 ? settings->system.memorySize : unknown;
}

// The returned items stand in table order, one for each row, so callers can pair item i with
// settings[i] when they write the values back.
std::vector<DialogItemInteger*> addIntegers(DialogTemplate& dialog, const System::IniFile& document,
                                            const IntegerSetting* settings, size_t count) {
    std::vector<DialogItemInteger*> items;
    for (size_t i = 0; i < count; ++i) {
        const IntegerSetting& setting = settings[i];
        const int32_t max = setting.max == kMemory ? memoryMegabytes() : setting.max;
        items.push_back(dialog.addInteger(setting.label, readInt(document, setting.key, setting.defaultValue),
                                          setting.min, max));
    }
    return items;
}

// A list of extra axes: empty, or whole numbers separated by commas.
bool isGridList(const std::u16string& text) {
    // Empty text is valid and means no extra axes.
    if (text.empty())
        return true;
    // One bad piece refuses the whole text: "100,200" passes, while "100,abc" fails at its second
    // piece.
    for (const std::string& part : System::String::split(System::toUtf8String(text), ',')) {
        if (!System::Number::parseInt(part))
            return false;
    }
    return true;
}

// A text of extra grid axes, refused when a piece is not a whole number: the scene would drop it and
// every piece after it.
class DialogItemGridText : public DialogItemText {
public:
    DialogItemGridText(std::u16string label, std::u16string value)
        : DialogItemText(std::move(label), std::move(value), false) {}

    // The text is checked before value is assigned, so a refused entry shows the message and
    // leaves the item's last accepted value in place.
    bool submit() override {
        std::optional<std::u16string> text = readText();
        if (!text)
            return false;
        if (!isGridList(*text)) {
            showMessage(control, kInvalidValue);
            return false;
        }
        value = std::move(*text);
        return true;
    }
};

} // namespace

bool GeneralSettingDialog::show() {
    const std::shared_ptr<System::IniFile> document = settingsInUse();
    std::vector<DialogItemListBox*> lists;
    for (const ListSetting& setting : generalLists())
        lists.push_back(addListSetting(*this, *document, setting));
    std::vector<DialogItemMoveFrameText*> amounts;
    for (const TextSetting& setting : kMoveAmounts)
        amounts.push_back(
            addMoveFrameText(setting.label, readText(*document, setting.key, setting.defaultValue)));
    addStatic(u"移動量は秒数もしくはフレーム数(\"5f\")で指定出来ます");
    // The document has not been given any dialog value up to here, so leaving now discards the
    // edits. The same holds for the other dialogs.
    if (!create(0))
        return false;
    SettingWriter writer(document);
    for (size_t i = 0; i < lists.size(); ++i)
        writer.set(generalLists()[i].key, lists[i]->index);
    for (size_t i = 0; i < amounts.size(); ++i)
        writer.set(kMoveAmounts[i].key, amounts[i]->value);
    writer.commit();
    return true;
}

bool OutputFileSettingDialog::show() {
    const std::shared_ptr<System::IniFile> document = settingsInUse();
    // The id the browse button gets once it is pushed below, worked out beforehand because the
    // file item needs it. With no buttons yet it is kFirstButton itself. Another button pushed in
    // between would take this id.
    const int32_t buttonId = kFirstButton + int32_t(buttons.size());
    auto* file = addItem(std::make_unique<DialogItemFile>(
        u"ファイル出力完了時のサウンド", readText(*document, kSoundFile, u""), u"ファイル", buttonId));
    buttons.push_back({{}, [file] {
                           // Starts from the text in the control, not from file->value, so that a
                           // path typed but not yet submitted is taken into account.
                           std::u16string path = Platform::Ui::controlText(file->control);
                           if (!showOpenFileDialog(path, u"WavFile (*.wav)\0*.wav\0"))
                               return;
                           file->value = path;
                           file->update();
                       }});
    addMargin(2);
    DialogItemListBox* space = addListBox(u"YUV色空間", 0);
    space->addString(kAutomatic);
    for (const Media::YUVformat::Entry& entry : Media::YUVformat::rgbToYuv())
        space->addString(entry.name);
    const std::u16string spaceName = readText(*document, kYuvColorSpace, u"");
    // The colour space is stored by name, so new entries in the conversion table do not shift a
    // saved choice. Empty text leaves the list on its first row, the automatic one.
    if (!spaceName.empty())
        space->selectString(spaceName);
    DialogItemListBox* range = addListBox(u"YUVレンジ", readInt(*document, kYuvColorRange, 0));
    range->addString(u"Limited");
    range->addString(u"Full");
    addStatic(u"ファイル出力時にYUVが利用される場合の設定です");
    if (!create(0))
        return false;
    SettingWriter writer(document);
    writer.set(kSoundFile, file->value);
    // The automatic row is written as empty text, which the reading above maps back to row 0. Its
    // label is for display and never reaches the settings. The range, in contrast, is stored as
    // its index: 0 for Limited, 1 for Full.
    writer.set(kYuvColorSpace, space->index > 0 ? space->choices[size_t(space->index)] : std::u16string());
    writer.set(kYuvColorRange, range->index);
    writer.commit();
    return true;
}

bool CacheSizeDialog::show() {
    const std::shared_ptr<System::IniFile> document = settingsInUse();
    const std::vector<DialogItemInteger*> fields =
        addIntegers(*this, *document, kCacheSizes, std::size(kCacheSizes));
    if (!create(0))
        return false;
    SettingWriter writer(document);
    for (size_t i = 0; i < fields.size(); ++i)
        writer.set(kCacheSizes[i].key, fields[i]->value);
    writer.commit();
    // Saving alone does not resize caches that are already running, so the services get the new
    // values directly. A service that is not there is passed over, and the values are still
    // stored. The buffering time has no such call and goes through the document alone.
    if (Cache::CacheService* caches = Cache::CacheService::instance()) {
        caches->setCacheSizes({fields[kImage]->value, fields[kAudio]->value, fields[kWaveform]->value,
                               fields[kModel]->value, fields[kVram]->value});
    }
    if (auto* input = System::findService<Plugin::InputService>())
        input->trimHandleCache(fields[kFileHandles]->value);
    return true;
}

bool LanguageDialog::show() {
    const std::shared_ptr<System::IniFile> document = settingsInUse();
    Translate::TranslateService* translator = Translate::TranslateService::instance();
    // Without a translator the list still offers the default language, so the dialog can be shown
    // and accepted.
    const std::vector<std::u16string> languages =
        translator ? translator->listLanguages() : std::vector<std::u16string>{kDefaultLanguage};
    DialogItemListBox* list = addListBox(u"言語", 0);
    for (const std::u16string& language : languages)
        list->addString(language);
    const std::u16string current = readText(*document, kLanguage, u"");
    if (!current.empty())
        list->selectString(current);
    buttonMode = 1;
    if (!create(0))
        return false;
    SettingWriter writer(document);
    // The first row is stored as empty text, not by its name; the other rows are stored by name.
    // An empty setting therefore selects the first row when the dialog opens again.
    writer.set(kLanguage, list->index > 0 ? list->choices[size_t(list->index)] : std::u16string());
    writer.commit();
    if (translator)
        translator->applyLanguage();
    return true;
}

bool LogSettingDialog::show() {
    const std::shared_ptr<System::IniFile> document = settingsInUse();
    std::vector<DialogItemListBox*> lists;
    for (const ListSetting& setting : logLists())
        lists.push_back(addListSetting(*this, *document, setting));
    const std::vector<DialogItemInteger*> limits =
        addIntegers(*this, *document, kLogLimits, std::size(kLogLimits));
    if (!create(0))
        return false;
    SettingWriter writer(document);
    for (size_t i = 0; i < lists.size(); ++i)
        writer.set(logLists()[i].key, lists[i]->index);
    for (size_t i = 0; i < limits.size(); ++i)
        writer.set(kLogLimits[i].key, limits[i]->value);
    // Lists and limits all belong to the group "Logger", so this reloads a single group.
    writer.commit();
    return true;
}

bool GridDialog::show() {
    Edit::EditService* edit = Edit::EditService::instance();
    // Without a current scene there is no grid to edit, and the caller gets the same false as for
    // a cancel.
    if (!edit || !edit->currentScene())
        return false;
    const std::shared_ptr<System::IniFile> document = settingsInUse();
    Edit::Scene& scene = *edit->currentScene();
    // The rows start from the scene's own grid, not from the document, which holds the defaults
    // and may differ from it.
    DialogItemInteger* width = addInteger(u"横幅", scene.gridWidth, 8, 10000);
    DialogItemInteger* height = addInteger(u"縦幅", scene.gridHeight, 8, 10000);
    auto* axesX =
        addItem(std::make_unique<DialogItemGridText>(u"任意X軸", Edit::Scene::saveGridSetting(scene.gridX)));
    auto* axesY =
        addItem(std::make_unique<DialogItemGridText>(u"任意Y軸", Edit::Scene::saveGridSetting(scene.gridY)));
    if (!create(0))
        return false;
    SettingWriter writer(document);
    {
        // Opened only after the dialog is accepted, so no update is held while the user is
        // editing.
        Edit::UpdateSection scope = edit->beginUpdate();
        Edit::Scene& target = scope.scene ? *scope.scene : scene;
        Edit::Scene::loadGridSetting(target.gridX, axesX->value);
        Edit::Scene::loadGridSetting(target.gridY, axesY->value);
        target.gridWidth = width->value;
        target.gridHeight = height->value;
        // Written back from the scene's axes and not from the typed text, so the settings hold
        // exactly what the scene took over.
        writer.set(kGridX, Edit::Scene::saveGridSetting(target.gridX));
        writer.set(kGridY, Edit::Scene::saveGridSetting(target.gridY));
        // Both flags have to be set before end, which closes the update. The block ends here so
        // that the update is finished before commit writes the file.
        scope.refreshTimeSetting = true;
        scope.notifyObject = true;
        scope.end();
    }
    writer.set(kGridWidth, width->value);
    writer.set(kGridHeight, height->value);
    writer.commit();
    return true;
}

} // namespace Dialog
