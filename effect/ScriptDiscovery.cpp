// Discovery of script files: the registry's script members.

#include "core/Error.h"
#include "core/File.h"
#include "core/FileName.h"
#include "core/Provider.h"
#include "core/SettingService.h"
#include "core/Text.h"
#include "core/TranslateService.h"
#include "effect/EffectBase.h"
#include "effect/EffectService.h"
#include "effect/FrameworkHost.h"
#include "effect/ScriptHost.h"
#include "effect/ScriptMovement.h"

namespace Effect {
namespace {

// Movement files go to registerScriptMovement; the other four kinds share registerScriptEffect and
// differ only in the ScriptClass that classOf picks.
enum class FileKind { Input, Filter, Camera, SceneChange, Movement };

// `older` settles three things at once: the file is decoded as CP932, its scripts get
// kOlderLanguage, and registerScriptEffects does not look for the extension in the program folder.
struct ScriptExtension {
    const char16_t* extension;
    FileKind kind;
    bool older;
};

// In the order the searches run.
constexpr ScriptExtension kExtensions[] = {
    {u"obj2", FileKind::Input, false},     {u"anm2", FileKind::Filter, false},
    {u"cam2", FileKind::Camera, false},    {u"scn2", FileKind::SceneChange, false},
    {u"tra2", FileKind::Movement, false},  {u"obj", FileKind::Input, true},
    {u"anm", FileKind::Filter, true},      {u"cam", FileKind::Camera, true},
    {u"scn", FileKind::SceneChange, true}, {u"tra", FileKind::Movement, true},
};

// Older files run with "lua"; current ones with the default language.
constexpr const char* kOlderLanguage = "lua";

// Whether zelto2.ini already holds the entry's menu options, whose label then stays.
bool hasStoredOptions(const char* prefix, const std::u16string& name) {
    // The key joins prefix and name with a dot, so an effect named "Blur" is looked up as
    // "Effect.Blur".
    const std::string section = std::string(prefix) + "." + System::toUtf8String(name);
    const auto& sections = Setting::getSettingDocument()->sections();
    return sections.find(std::string_view(section)) != sections.end();
}

// Folds the ASCII letters only; every other character, full-width letters included, has to match
// exactly.
char16_t lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// A text equal to the prefix passes, and an empty prefix matches every text.
bool startsWithIgnoringCase(const std::u16string& text, const std::u16string& prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    // The size check above keeps text[i] in range here.
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (lower(text[i]) != lower(prefix[i])) {
            return false;
        }
    }
    return true;
}

// SceneChange is served by the default branch, and Movement would land there too, so callers must
// branch Movement off first, as both scans do.
const ScriptClass& classOf(const ScriptClasses& classes, FileKind kind) {
    switch (kind) {
    case FileKind::Input:
        return classes.input;
    case FileKind::Filter:
        return classes.filter;
    case FileKind::Camera:
        return classes.camera;
    default:
        return classes.sceneChange;
    }
}

// Falls back to the untranslated text when translation is off or no translator exists, so the
// caller can show the result either way.
std::u16string translateDialogText(const char16_t* text) {
    const Translate::TranslateService* translator = Translate::TranslateService::instance();
    if (!Translate::isEnabled() || !translator) {
        return text;
    }
    return translator->translate(Translate::Map::Dialog, text);
}

} // namespace

// Runs the searches in a fixed order: the program folder's script.* files, the script folder
// itself, then each folder directly inside it; deeper folders are not visited. Once initialised_
// is set, the same walk reloads scripts already registered and adds none.
void EffectService::registerScriptEffects() {
    for (const ScriptExtension& each : kExtensions) {
        if (each.older) {
            continue;
        }
        // For the first row this is "%AppInstall%/script.obj2". A file that cannot be read gives
        // no sections, so none of these files has to exist.
        const std::u16string path = System::FileName::expandToString(
            (u"%AppInstall%/script." + std::u16string(each.extension)).c_str());
        if (each.kind == FileKind::Movement) {
            registerScriptMovement(path, nullptr, true, false, nullptr);
            continue;
        }
        registerScriptEffect(classOf(scriptClasses_, each.kind), path, nullptr, true, false, nullptr);
    }
    // The null folder stands for the script folder itself, whose scripts therefore get no folder
    // name as their label.
    scanScriptFolder(nullptr);
    for (const System::File::FileEntry& entry : System::File::findFolders(u"%Script%/*")) {
        scanScriptFolder(&entry.name);
    }
}

// The folder name serves twice: it completes the search path and becomes the default menu label of
// the scripts found there.
void EffectService::scanScriptFolder(const std::u16string* folder) {
    std::u16string path = System::FileName::expandToString(u"%Script%/");
    if (folder) {
        path += *folder + u"/";
    }
    // When the service is absent, no file from the script folder is loaded; the program folder's
    // files do not pass through this check.
    ScriptFileTrust* trust = System::findService<ScriptFileTrust>();
    for (const ScriptExtension& each : kExtensions) {
        // Extensions form the outer loop, so within one folder the current files of all kinds are
        // handled before the first older one.
        for (const System::File::FileEntry& file :
             System::FileName::getFileList(path + u"*." + each.extension)) {
            if (!trust || !trust->confirmFileTrust(file.name, folder ? *folder : std::u16string())) {
                continue;
            }
            // Null leaves the choice of language to the script's own class.
            const char* language = each.older ? kOlderLanguage : nullptr;
            if (each.kind == FileKind::Movement) {
                registerScriptMovement(file.name, folder, false, each.older, language);
            } else {
                registerScriptEffect(classOf(scriptClasses_, each.kind), file.name, folder, false, each.older,
                                     language);
            }
        }
    }
}

// Either registers a new prototype for each section or, after initialisation, hands the new text
// to the existing one. The two paths never mix within a call, since initialised_ is not changed
// here.
void EffectService::registerScriptEffect(const ScriptClass& type, const std::u16string& path,
                                         const std::u16string* folder, bool wholeFileSplit, bool older,
                                         const char* languageName) {
    // A kind without a factory is passed over before its file is read.
    if (!type.make) {
        return;
    }
    const std::u16string directory = System::FileName::getDirectory(path);
    for (ScriptFileParser::ScriptSection& section :
         ScriptFileParser::loadScriptFile(path, older, wholeFileSplit)) {
        // A name that is not registered, or that belongs to an effect which is no ScriptPrototype,
        // is ignored on reload.
        if (initialised_) {
            const auto found = effects_.find(section.name);
            auto* script = found == effects_.end()
                               ? nullptr
                               : dynamic_cast<ScriptPrototype*>(found->second->prototype().get());
            if (script) {
                script->reloadScript(std::move(section));
            }
            continue;
        }
        // Asked before registerEffect runs, so the answer describes the settings as they stood
        // before this entry was added.
        const bool stored = hasStoredOptions("Effect", section.name);
        const std::u16string& name = section.name;
        // The factory receives a reference to the section's name, so the section must stay intact
        // until the prototype is built.
        const auto made = registerEffect(type.type->name(), [&] {
            std::shared_ptr<EffectBase> prototype = type.make(name);
            prototype->createCommonResource();
            return prototype;
        });
        if (!made) {
            continue;
        }
        // The entry is fetched from the map because the label to fill belongs to it, not to the
        // prototype.
        const auto found = effects_.find(name);
        auto* script = found == effects_.end()
                           ? nullptr
                           : dynamic_cast<ScriptPrototype*>(found->second->prototype().get());
        // An effect just made must be found under its name as a script. Nothing here catches the
        // error, so it ends the whole scan and not only this section.
        if (!script) {
            throw System::Error::withNote("Effect::EffectService::registerScriptEffect",
                                          "not found script effect.");
        }
        // The pointer stays null when options are stored, which keeps setScript away from the
        // label. Otherwise the label already holds the folder name, if there is one, when
        // setScript receives it.
        std::u16string* labelTarget = nullptr;
        if (!stored) {
            labelTarget = &found->second->label;
            if (folder) {
                *labelTarget = *folder;
            }
        }
        // Must come last: `name` refers into the section that is moved away here.
        script->setScript(std::move(section), directory, labelTarget, languageName);
    }
}

// Follows the same two paths as registerScriptEffect, but the script goes in through the
// constructor, and the label is settled here afterwards.
void EffectService::registerScriptMovement(const std::u16string& path, const std::u16string* folder,
                                           bool wholeFileSplit, bool older, const char* languageName) {
    const std::u16string directory = System::FileName::getDirectory(path);
    for (ScriptFileParser::ScriptSection& section :
         ScriptFileParser::loadScriptFile(path, older, wholeFileSplit)) {
        // Only the text is replaced on reload; a section whose name has no ScriptMovement is
        // ignored.
        if (initialised_) {
            const auto found = movements_.find(section.name);
            const auto* script = found == movements_.end()
                                     ? nullptr
                                     : dynamic_cast<const ScriptMovement*>(found->second->prototype().get());
            if (script) {
                // The registry owns its prototypes; readers see them as const.
                const_cast<ScriptMovement*>(script)->reloadScript(std::move(section.text));
            }
            continue;
        }
        const bool stored = hasStoredOptions("Movement", section.name);
        // Name and text are copied, not moved, because the name is needed again for the lookup
        // below. A null languageName passes no default language, and ScriptMovement then asks the
        // service for its own.
        const auto made = registerMovement(typeid(ScriptMovement).name(), [&] {
            const Plugin::ScriptService& scripts = System::service<Plugin::ScriptService>();
            auto movement = std::make_shared<ScriptMovement>(
                section.name, section.text, scripts,
                languageName ? scripts.findScriptPlugin(languageName) : nullptr);
            movement->setDirectory(directory);
            return movement;
        });
        if (!made) {
            continue;
        }
        const auto found = movements_.find(section.name);
        if (found == movements_.end()) {
            throw System::Error::withNote("Effect::EffectService::registerScriptMovement",
                                          "not found script movement.");
        }
        // Tested only after the lookup, so a missing entry is reported even when its label would
        // have stayed.
        if (stored) {
            continue;
        }
        // The script's own label wins over the folder name: folder "Ease" with a "--label:Motion"
        // line ends as "Motion", and without that line as "Ease".
        MovementDefine& define = *found->second;
        if (folder) {
            define.label = *folder;
        }
        // The cast relies on registerMovement returning the object that the lambda built.
        const auto& movement = static_cast<const ScriptMovement&>(*made);
        if (!movement.label().empty()) {
            define.label = movement.label();
        }
    }
}

// Each row is a script's information text, or its name when that is empty, followed by the
// translated kind. Filters come first, then objects, cameras and movements; scene changes have no
// pass and are not listed.
std::vector<std::array<std::u16string, 2>> EffectService::getScriptList() const {
    std::u16string folder = System::FileName::expandToString(u"%Script%/");
    // Without the closing slash the prefix matches a directory whether or not it is written with
    // one.
    folder.pop_back();
    std::vector<std::array<std::u16string, 2>> rows;
    const std::pair<const ScriptClass*, const char16_t*> passes[] = {
        {&scriptClasses_.filter, u"フィルタ効果"},
        {&scriptClasses_.input, u"オブジェクト"},
        {&scriptClasses_.camera, u"カメラ効果"},
    };
    // Walking the whole map once per kind groups the rows by kind and keeps the map's order inside
    // each group.
    for (const auto& [type, kind] : passes) {
        for (const auto& [name, define] : effects_) {
            const EffectBase& prototype = *define->prototype();
            const auto* script = dynamic_cast<const ScriptPrototype*>(&prototype);
            // The null test has to precede the dereference. typeid compares the exact dynamic
            // class, so a class derived from the kind's own would not be listed under it.
            if (!type->type || typeid(prototype) != *type->type || !script ||
                !startsWithIgnoringCase(script->scriptDirectory(), folder)) {
                continue;
            }
            const std::u16string& information = script->scriptInformation();
            rows.push_back({information.empty() ? std::u16string(prototype.name()) : information,
                            translateDialogText(kind)});
        }
    }
    for (const auto& [name, define] : movements_) {
        const auto* script = dynamic_cast<const ScriptMovement*>(define->prototype().get());
        if (!script || !startsWithIgnoringCase(script->directory(), folder)) {
            continue;
        }
        rows.push_back(
            {script->information().empty() ? std::u16string(script->name()) : script->information(),
             translateDialogText(u"トラックバー")});
    }
    return rows;
}

} // namespace Effect
