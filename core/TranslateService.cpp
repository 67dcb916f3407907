/*
 * Swaps the interface texts for those of a language file. The name in language_ drives it:
 * loadLanguage resolves "*" and fills the maps from the file, applyLanguage adds the shell's
 * rebuild, and registerLanguageFile first puts a new file into the language folder. The maps are
 * keyed by the original text, so a text without an entry is shown unchanged. The shared enabled
 * flag tells whether the maps are in force; translate does not test it, so its callers must.
 */
#include "core/TranslateService.h"

#include "core/Error.h"
#include "core/File.h"
#include "core/FileName.h"
#include "core/IniFile.h"
#include "core/SettingService.h"
#include "core/Text.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace Translate {

namespace {

std::atomic<bool> enabled{false};

// The sections of a language file, in the order of Map.
constexpr const char* sectionNames[] = {"Effect", "Message", "Menu", "Dialog", "Name"};

// Turns the two characters backslash and n into a real line break. Keys need this as much as
// values, or a multi-line interface text would never match its entry.
std::u16string withLineBreaks(std::u16string text) {
    System::String::replaceAll(text, u"\\n", u"\n");
    return text;
}

std::u16string lastComponent(const std::u16string& path) {
    const size_t separator = path.find_last_of(u"/\\");
    return separator == std::u16string::npos ? path : path.substr(separator + 1);
}

std::filesystem::path toPath(const std::u16string& path) {
    return std::filesystem::path(System::toUtf8String(path));
}

} // namespace

bool isEnabled() {
    return enabled.load(std::memory_order_relaxed);
}

std::u16string translateText(const std::u16string& text) {
    const TranslateService* translator = TranslateService::instance();
    if (!isEnabled() || translator == nullptr) {
        return text;
    }
    return translator->translate(Map::Menu, text.c_str());
}

bool isJapaneseUserLanguage() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            // The first variable that is set and not empty decides: LC_ALL=en_US with LANG=ja_JP
            // gives false.
            return std::string_view(value).starts_with("ja");
        }
    }
    return false;
}

// Members are built in declaration order, so languageParameter_ already belongs to config_ when
// binding_ is made.
TranslateService::TranslateService()
    : settings_(Setting::getSettingDocument()), binding_(config_, *settings_) {
}

TranslateService::~TranslateService() {
    // The flag outlives the service, so it must not stay true once the maps are gone.
    enabled.store(false);
}

const char16_t* TranslateService::translate(Map map, const char16_t* text) const {
    if (text == nullptr) {
        return nullptr;
    }
    const TextMap& entries = maps_[static_cast<size_t>(map)];
    const auto found = entries.find(std::u16string_view(text));
    // A found translation points into the map and is valid only until readLanguageFile clears that
    // map.
    return found == entries.end() ? text : found->second.c_str();
}

std::vector<std::u16string> TranslateService::listLanguages() const {
    std::vector<std::u16string> names{u"Default"};
    for (const System::File::FileEntry& entry : System::File::findFiles(u"%Language%/*.zel2", nullptr)) {
        names.push_back(System::FileName::getTitle(entry.name));
    }
    return names;
}

void TranslateService::loadLanguage() {
    if (language_ == u"*") {
        // Chosen once: the resolved name is what the group stores.
        language_.clear();
        if (!isJapaneseUserLanguage()) {
            const std::vector<std::u16string> names = listLanguages();
            // The first name is the fixed "Default", so a second one means that at least one
            // language file exists.
            if (names.size() > 1) {
                language_ = names[1];
            }
        }
    }
    if (language_.empty()) {
        enabled.store(false);
        return;
    }
    try {
        readLanguageFile();
        // Set only after the whole file was read. A failure midway can leave some maps filled, but
        // the flag goes off and the name is emptied.
        enabled.store(true);
    } catch (...) {
        language_.clear();
        enabled.store(false);
    }
}

void TranslateService::readLanguageFile() {
    System::IniFile document;
    document.loadFile(u"%Language%/" + language_ + u".zel2");
    for (size_t index = 0; index < maps_.size(); ++index) {
        TextMap& entries = maps_[index];
        entries.clear();
        for (const auto& [key, value] : *document.findSection(sectionNames[index]).section) {
            std::u16string text = withLineBreaks(System::toWideString(key));
            std::u16string translation = withLineBreaks(value.toStringOr(text));
            // The text is moved only here because the line before still needs it as the fallback.
            // Keys that become equal after conversion keep the later translation.
            entries.insert_or_assign(std::move(text), std::move(translation));
        }
    }
}

void TranslateService::applyLanguage() {
    loadLanguage();
    if (LanguageShell* shell = System::findService<LanguageShell>()) {
        shell->rebuildTranslatedTexts();
    }
}

void TranslateService::registerLanguageFile(const std::u16string& path) {
    const std::u16string source = System::FileName::expandToString(path.c_str());
    const std::u16string target = System::FileName::expandToString(u"%Language%/") + lastComponent(source);
    std::error_code error;
    // A file dropped from the language folder itself is already in place.
    if (!std::filesystem::equivalent(toPath(source), toPath(target), error)) {
        // The comparison may have left an error, for instance when the target does not exist yet;
        // that must not count as a failed copy.
        error.clear();
        std::filesystem::copy_file(toPath(source), toPath(target),
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (error) {
            throw System::Error::fromErrno("CopyFile", "Translate::TranslateService::registerLanguageFile",
                                           error.value());
        }
    }
    language_ = System::FileName::getTitle(target);
    applyLanguage();
    const char16_t* message = u"言語ファイルを設定しました";
    if (isEnabled()) {
        message = translate(Map::Message, message);
    }
    if (LanguageShell* shell = System::findService<LanguageShell>()) {
        shell->showInformation(message);
    }
}

} // namespace Translate
