/*
 * Keeps the list of plug-in and script files the user has agreed to run, and queues installs that
 * are carried out when the service is destroyed. Questions about a file end in confirmModule,
 * which looks its key up, asks if needed and marks the entry as seen; saveTrustList then writes
 * the seen entries and lets the others drop out. The list therefore has to be loaded before the
 * first question and saved after the last. restartAfterInstall records the trust, queues the
 * copies, saves the project and asks for a restart, while the copying itself waits for
 * executeInstallPluginScriptFile.
 */
#include "plugin/ModuleService.h"

#include "core/Error.h"
#include "core/ErrorDialogs.h"
#include "core/FileName.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/Text.h"
#include "core/TranslateService.h"
#include "platform/ui/TrustDialog.h"
#include "timeline/EditService.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace Plugin {

namespace {

constexpr std::u16string_view TrustFile = u"%AppData%/module.ini";
constexpr std::u16string_view RestartProject = u"%AppData%/restart.zep2";
// Lower case and without the dot, the form lowerExtension gives, since isOneOf compares exactly.
constexpr std::array<std::u16string_view, 4> PluginExtensions{u"zei2", u"zeo2", u"zef2", u"zex2"};
constexpr std::array<std::u16string_view, 6> ScriptExtensions{u"mod2", u"anm2", u"obj2",
                                                              u"cam2", u"scn2", u"tra2"};

// Only A to Z are lowered, so the result does not depend on the locale: "Blur.ZEF2" gives "zef2".
// A name without a dot, or ending in one, gives an empty text, which is in neither extension list.
std::u16string lowerExtension(const std::u16string& name) {
    const std::size_t dot = name.rfind(u'.');
    std::u16string extension = dot == std::u16string::npos ? std::u16string() : name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; });
    return extension;
}

// The file's own name: the text after the last "/". A backslash belongs to the name here.
std::u16string ownName(const std::u16string& path) {
    const std::size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// Whether the list can keep the text whole in a key: there a backslash joins a folder to a name, and a line
// break would end the section line of the list file.
bool fitsKey(std::u16string_view text) {
    return text.find_first_of(u"\\\r\n") == std::u16string_view::npos;
}

bool isOneOf(std::u16string_view extension, const auto& extensions) {
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

std::u16string expanded(std::u16string_view path) {
    std::u16string text(path);
    System::FileName::expand(text);
    return text;
}

std::filesystem::path nativePath(const std::u16string& path) {
    return std::filesystem::path(System::toUtf8String(path));
}

std::u16string translated(const char16_t* text) {
    const Translate::TranslateService* translator = Translate::TranslateService::instance();
    if (!translator || !Translate::isEnabled()) {
        return text;
    }
    return translator->translate(Translate::Map::Dialog, text);
}

// The warning before a file is trusted or installed; true when the user confirms.
bool confirmTrustModule(const std::u16string& key, bool install) {
    Platform::Ui::TrustDialogRequest request;
    request.title =
        translated(install ? u"プラグイン・スクリプトのインストール" : u"スクリプト・プラグインの追加");
    request.headline = translated(install ? u"下記のプラグインまたはスクリプトのファイルをインストールします"
                                          : u"下記のプラグインまたはスクリプトのファイルが追加されています");
    request.file = key;
    request.risk =
        translated(u"プラグインやスクリプトは有用ですがマルウェア等のプログラムが含まれるリスクがあります");
    request.advice = translated(u"信頼できる開発元から提供されていることを確認して使用してください");
    request.note = translated(install ? u"※インストール後にアプリケーションを再起動します"
                                      : u"※使用しない場合はファイルを削除してください");
    request.confirm = translated(u"このプラグイン・スクリプトを信頼して使用する");
    request.decline = translated(install ? u"インストールしない" : u"使用しない");
    return Platform::Ui::showTrustDialog(request);
}

// Copies into a new file that is then renamed over the target: a library the old file maps stays
// whole, and a failed copy leaves the old file as it was.
void copyReplacing(const std::u16string& source, const std::u16string& target, const char* place) {
    const std::filesystem::path to = nativePath(target);
    std::filesystem::path temporary = to;
    // The temporary file sits beside the target, so the rename stays within one folder and needs
    // no second copy.
    temporary += ".installing";
    std::error_code error;
    std::filesystem::copy_file(nativePath(source), temporary,
                               std::filesystem::copy_options::overwrite_existing, error);
    if (!error) {
        std::filesystem::rename(temporary, to, error);
    }
    if (error) {
        // A separate error code keeps the cleanup from overwriting the one reported below; a
        // failed copy skips the rename, so `error` still holds the first failure.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw System::Error::fromErrno("CopyFile", place, error.value());
    }
}

// Without an edit service nothing is saved and the restart still goes on.
void saveWithEditService(const std::u16string& path) {
    if (Edit::EditService* edit = Edit::EditService::instance()) {
        edit->saveProject(path, true);
    }
}

} // namespace

ModuleService::ModuleService() {
    hooks_.saveProjectQuietly = saveWithEditService;
}

ModuleService::~ModuleService() {
    executeInstallPluginScriptFile();
}

void ModuleService::loadTrustList() {
    trustList_.clear();
    System::IniFile file;
    file.loadFile(std::u16string(TrustFile));
    try {
        for (const auto& [name, section] : file.sections()) {
            const System::IniFile::VALUE& value = file.findSection(name).getValue("trust");
            const int32_t trust = value.empty() ? 0 : value.toInt();
            // Entries start unseen: a question in this run has to mark them, or the next save
            // leaves them out. try_emplace keeps the first entry if two names convert to one key.
            trustList_.try_emplace(System::toWideString(name), Entry{trust, false, false});
        }
    } catch (const std::exception&) {
        // A damaged list ends here; the files not read yet are asked about again.
    }
}

void ModuleService::saveTrustList() {
    // An unseen entry counts as a change, because rewriting is what removes it: with three entries
    // and one file no longer asked about, the list is written with two. An empty list passes the
    // test and writes nothing.
    const bool unchanged = std::all_of(trustList_.begin(), trustList_.end(), [](const auto& item) {
        return item.second.seen && !item.second.changed;
    });
    if (unchanged) {
        return;
    }
    try {
        System::IniFile::Save save(expanded(TrustFile));
        for (const auto& [key, entry] : trustList_) {
            if (!entry.seen) {
                continue;
            }
            save.writeSection(System::toUtf8String(key));
            save.writeValue("trust", std::to_string(entry.trust));
        }
        save.commit();
    } catch (const std::exception&) {
        // The next save writes it again.
    }
}

bool ModuleService::confirmTrust(const std::u16string& path) {
    return confirmModule(ownName(path), {}, false);
}

bool ModuleService::confirmModule(const std::u16string& name, const std::u16string& folder, bool install) {
    // Folder "fx" and name "a.anm2" give "fx\a.anm2"; a plug-in, or a script in %Script% itself,
    // is keyed by its name alone.
    const std::u16string key = folder.empty() ? name : folder + u"\\" + name;
    // A name the list cannot keep whole is asked about each time: a part of it must not find another's key.
    const bool listed = fitsKey(name) && fitsKey(folder);
    if (!install && listed) {
        auto found = trustList_.find(key);
        if (found != trustList_.end()) {
            // Marked before the trust is tested, so a listed file that is declined keeps its entry
            // with trust 0 in the next save; one declined without an entry gets none.
            found->second.seen = true;
            if (found->second.trust != 0) {
                return true;
            }
        }
    }
    if (!confirmTrustModule(key, install)) {
        return false;
    }
    if (listed) {
        // `changed` forces the write even when every entry has been seen. After an install this is
        // the key that confirmTrust or confirmFileTrust builds for the same name and folder, so
        // the next run finds it.
        trustList_[key] = Entry{1, true, true};
    }
    return true;
}

void ModuleService::distrust(const std::u16string& path) {
    const std::u16string key = ownName(path);
    // A name the list cannot keep is asked about at every start anyway.
    if (!fitsKey(key)) {
        return;
    }
    // saveTrustList would otherwise drop the trust of files not yet asked about.
    for (auto& [name, entry] : trustList_) {
        entry.seen = true;
    }
    trustList_[key] = Entry{0, true, true};
    saveTrustList();
}

void ModuleService::workHeld(const std::vector<std::u16string>& modules) {
    for (const std::u16string& module : modules) {
        System::Log::warn("Plugin::ModuleService::workHeld", "%s holds a frame: it is not trusted any more.",
                          System::toUtf8String(module).c_str());
        distrust(module);
    }
}

bool ModuleService::confirmFileTrust(const std::u16string& path, const std::u16string& folder) {
    return confirmModule(ownName(path), folder, false);
}

bool ModuleService::isInstallFileList(const std::vector<std::u16string>& paths) {
    return std::all_of(paths.begin(), paths.end(), [](const std::u16string& path) {
        const std::u16string extension = lowerExtension(ownName(path));
        return isOneOf(extension, PluginExtensions) || isOneOf(extension, ScriptExtensions);
    });
}

int ModuleService::getInstallFileType(const std::u16string& name) {
    const std::u16string extension = lowerExtension(name);
    if (isOneOf(extension, PluginExtensions)) {
        return PluginFile;
    }
    if (isOneOf(extension, ScriptExtensions)) {
        return ScriptFile;
    }
    throw System::Error::withNote("Plugin::ModuleService::getInstallFileType", "invalid install file type");
}

// The result ends in "/" so that a file name can be appended: ScriptFile with folder "fx" gives
// "%Script%/fx/". For a plug-in the folder is ignored.
std::u16string ModuleService::getInstallPluginScriptPath(int type, const std::u16string& folder) {
    switch (type) {
    case PluginFile:
        return u"%Plugin%/";
    case ScriptFile:
        return folder.empty() ? u"%Script%/" : u"%Script%/" + folder + u"/";
    default:
        throw System::Error::withNote("Plugin::ModuleService::getInstallPluginScriptPath",
                                      "invalid install file type");
    }
}

std::u16string ModuleService::findScriptFolder(const std::u16string& name) {
    for (const System::File::FileEntry& folder : System::File::findFolders(u"%Script%/*")) {
        // With the error-code overload a folder that cannot be examined counts as not holding the
        // file, instead of ending the search.
        std::error_code ignored;
        if (std::filesystem::exists(nativePath(expanded(u"%Script%/" + folder.name + u"/" + name)),
                                    ignored)) {
            return folder.name;
        }
    }
    return {};
}

// Each path needs an install extension, which isInstallFileList can check beforehand:
// getInstallFileType throws for others and ends the loop before the save and the restart.
void ModuleService::restartAfterInstall(const std::vector<std::u16string>& paths) {
    for (const std::u16string& path : paths) {
        const std::u16string name = ownName(path);
        const int type = getInstallFileType(name);
        // A script already present in a sub-folder is replaced there; otherwise it goes to
        // %Script% itself. The folder is settled before the question because it is part of the
        // trust key.
        const std::u16string folder = type == ScriptFile ? findScriptFolder(name) : std::u16string();
        if (!confirmModule(name, folder, true)) {
            continue;
        }
        pendingInstalls_.push_back({path, expanded(getInstallPluginScriptPath(type, folder) + name)});
        installPending_ = true;
    }
    if (!installPending_) {
        return;
    }
    // The trust has to be on disk before the restart, or the next run would ask again about files
    // just confirmed.
    saveTrustList();
    if (hooks_.saveProjectQuietly) {
        hooks_.saveProjectQuietly(expanded(RestartProject));
    }
    if (hooks_.restart) {
        hooks_.restart();
    }
}

void ModuleService::executeInstallPluginScriptFile() {
    constexpr const char* Place = "Plugin::ModuleService::executeInstallPluginScriptFile";
    if (!installPending_) {
        return;
    }
    for (const Install& install : pendingInstalls_) {
        // Each copy has its own try, so one failure does not stop the rest; as the destructor
        // calls this, an exception that escaped would end the process.
        try {
            System::Log::info(Place, u"install : %s", install.target.c_str());
            copyReplacing(install.source, install.target, Place);
        } catch (const std::exception& error) {
            if (auto* dialogs = System::findService<System::ErrorDialogs>()) {
                dialogs->showException(error.what());
            }
        }
    }
    // Emptied after failures too: a failed install is not retried, and a later call, such as the
    // destructor's, returns at the top.
    pendingInstalls_.clear();
    installPending_ = false;
}

} // namespace Plugin
