#pragma once

#include "core/MenuDefineBase.h"
#include "core/Provider.h"
#include "platform/text/FontCollection.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Media {

// A font as the text drawing asks for it: one face of the collection.
using Font = std::shared_ptr<const Platform::Text::FontInfo>;

// One font name of the font menus: the Windows family name of its first upright face, with the
// label, order and hide options of the section "Font." + name of the settings document (loaded when the
// entry is made, stored when it goes). Made and released on the UI thread; read-only in between.
class FontDefine : public Menu::MenuDefineBase {
public:
    FontDefine(std::u16string name, Font font, const Platform::Text::FontFamily& family, uint32_t order,
               bool hidden);
    ~FontDefine() override;

    const char16_t* getKey() const override { return name.c_str(); }
    std::u16string getName() const override { return name; }

    const std::u16string name;
    const Font font;
    const Platform::Text::FontFamily& family;
};

// The font map: one entry per font name of the installed fonts, filled once at start-up and read-only
// afterwards. Made on the UI thread; getFont runs on any thread and only reads.
class FontManager {
public:
    // Walks the collection once, logging "register font" for each new name. Fonts are named in the
    // language given (the user's, see Platform::Text::userLanguage), else in English; a family named
    // in neither takes its first name and is hidden.
    static std::unique_ptr<FontManager>
    registerFont(std::shared_ptr<const Platform::Text::FontCollection> collection,
                 std::optional<uint16_t> language);
    // The newest living manager; fails with "singleton instance not created." when there is none.
    static FontManager& get() { return System::service<FontManager>(); }

    FontManager(const FontManager&) = delete;
    FontManager& operator=(const FontManager&) = delete;

    // The face for a name with bold (weight + 200) and italic; an unknown name takes the family of the
    // setting DefaultFamily, else the collection's first family.
    Font getFont(std::u16string_view name, bool bold, bool italic) const;

    // Every entry sorted by name (natural order) or by the "order" option.
    std::vector<FontDefine*> sortFontDefinesByName() const;
    std::vector<FontDefine*> sortFontDefinesByOrder() const;

    const FontDefine* find(std::u16string_view name) const;
    uint32_t fontCount() const { return fontCount_; }

private:
    explicit FontManager(std::shared_ptr<const Platform::Text::FontCollection> collection);
    void registerFamily(const Platform::Text::FontFamily& family, uint16_t language);

    std::shared_ptr<const Platform::Text::FontCollection> collection_;
    std::unordered_map<std::u16string, std::unique_ptr<FontDefine>> fonts_;
    uint32_t fontCount_ = 0; // upright faces seen while registering
    System::Provider<FontManager> provider_{*this};
};

} // namespace Media
