#pragma once

#include "core/Config.h"
#include "core/Provider.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace System {
class IniFile;
}

namespace Translate {

// The five translation maps, named after the sections of a language file.
enum class Map : int { Effect, Message, Menu, Dialog, Name };

// True while a language file is in force; callers test it before asking for a translation.
bool isEnabled();

// The Menu map's translation of the text while translation is on, else the text itself.
std::u16string translateText(const std::u16string& text);

// True when the user's interface language is Japanese (LC_ALL, LC_MESSAGES or LANG beginning with "ja").
bool isJapaneseUserLanguage();

// What a language change asks of the application shell, which provides it. UI thread only.
class LanguageShell {
public:
    virtual ~LanguageShell() = default;
    // Rebuilds everything that holds translated texts: menus, titles, layout, a redraw of every pane.
    virtual void rebuildTranslatedTexts() = 0;
    // An information box captioned "Zelto Sablo2".
    virtual void showInformation(const std::u16string& text) = 0;
};

// Replaces the built-in (Japanese) interface texts by those of the chosen language file.
// UI thread only: the maps are written at start-up and on language changes; render threads read the
// Effect and Name maps only while no language change can run.
class TranslateService {
public:
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::u16string_view text) const { return std::hash<std::u16string_view>{}(text); }
    };
    using TextMap = std::unordered_map<std::u16string, std::u16string, TextHash, std::equal_to<>>;

    // Loads the group "Translate"; the caller then runs loadLanguage.
    TranslateService();
    ~TranslateService();
    TranslateService(const TranslateService&) = delete;
    TranslateService& operator=(const TranslateService&) = delete;

    // The process's service, or null when there is none.
    static TranslateService* instance() { return System::findService<TranslateService>(); }

    // Null gives null; a text the map holds gives its translation; any other text comes back as the
    // same pointer.
    const char16_t* translate(Map map, const char16_t* text) const;

    // "Default", then the title of every %Language%/*.zel2 in listing order.
    std::vector<std::u16string> listLanguages() const;

    // Loads the current language ("*" chooses one once, from the user's language).
    void loadLanguage();
    // Loads the current language and has the shell, when there is one, rebuild what shows translated texts.
    void applyLanguage();
    // Copies a dropped language file into %Language%, makes it the current language and applies it.
    void registerLanguageFile(const std::u16string& path);

    const std::u16string& language() const { return language_; }
    void setLanguage(std::u16string name) { language_ = std::move(name); }

private:
    void readLanguageFile();

    std::array<TextMap, 5> maps_;
    std::shared_ptr<System::IniFile> settings_;
    System::Config config_{"Translate"};
    std::u16string language_;
    System::Config::String languageParameter_{config_, "Language", &language_, u"*"};
    System::Config::Binding binding_;
    System::Provider<TranslateService> provider_{*this};
};

} // namespace Translate
