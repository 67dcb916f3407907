/*
 * Fills a map from font names to menu entries by walking the installed collection once, and
 * answers font requests from it. Each upright face offers its name, and the first face to offer a
 * name owns the entry. A request finds the entry by name and returns its face, or asks the entry's
 * family for the closest bold or italic one; an unknown name falls back to a default family.
 * Entries refer to families inside the collection, which the manager therefore holds for its whole
 * life.
 */
#include "media/FontManager.h"

#include "core/Error.h"
#include "core/File.h"
#include "core/Log.h"
#include "core/SettingService.h"
#include "core/SettingValue.h"
#include "core/Text.h"
#include "platform/text/Locale.h"

#include <algorithm>
#include <cassert>

namespace Media {

namespace {

using Platform::Text::FontStyle;
using Platform::Text::LocalizedNames;

constexpr const char* kRegisterPlace = "Media::FontManager::registerFont";
constexpr const char* kGetFontPlace = "Media::FontManager::getFont";

// The name in the language, else in English, else the first one.
const std::u16string& pickName(const LocalizedNames& names, uint16_t language) {
    if (const std::u16string* name = Platform::Text::findName(names, language))
        return *name;
    if (const std::u16string* name = Platform::Text::findName(names, Platform::Text::kEnglishUnitedStates))
        return *name;
    return names.front().text;
}

} // namespace

// The base is initialised before the members, so it still sees the name before the move empties
// the parameter. The family is kept by reference and must outlive the entry.
FontDefine::FontDefine(std::u16string name, Font font, const Platform::Text::FontFamily& family,
                       uint32_t order, bool hidden)
    : MenuDefineBase("Font", name, order, u"", !hidden), name(std::move(name)), font(std::move(font)),
      family(family) {
}

FontDefine::~FontDefine() = default;

FontManager::FontManager(std::shared_ptr<const Platform::Text::FontCollection> collection)
    : collection_(std::move(collection)) {
}

std::unique_ptr<FontManager>
FontManager::registerFont(std::shared_ptr<const Platform::Text::FontCollection> collection,
                          std::optional<uint16_t> language) {
    assert(collection);
    // A plain new is needed because the constructor is private and make_unique could not call it.
    std::unique_ptr<FontManager> manager(new FontManager(std::move(collection)));
    // A file fontconfig lists but no reader takes is the machine's, not a fault of the program.
    for (const Platform::Text::LoadFailure& failure : manager->collection_->failures())
        System::Log::info(kRegisterPlace, "font file skipped [%s] %s", failure.path.c_str(),
                          failure.reason.c_str());
    const auto& families = manager->collection_->families();
    manager->fonts_.reserve(families.size());
    for (const Platform::Text::FontFamily& family : families)
        manager->registerFamily(family, language.value_or(Platform::Text::kEnglishUnitedStates));
    return manager;
}

void FontManager::registerFamily(const Platform::Text::FontFamily& family, uint16_t language) {
    assert(!family.names.empty());
    // Decides the default visibility for all names of the family: without a name in this language
    // its entries start hidden, and the log line lacks the star.
    const bool localized = Platform::Text::findName(family.names, language) != nullptr;
    for (const Font& font : family.fonts) {
        if (font->style != FontStyle::Normal)
            continue;
        std::u16string name = pickName(font->legacyFamilies, language);
        // The number is taken before the duplicate check, so orders can have gaps: three upright
        // faces sharing a name use up 0, 1 and 2, only 0 is kept, and the next new name gets 3.
        const uint32_t order = fontCount_++;
        if (fonts_.contains(name))
            continue;
        auto define = std::make_unique<FontDefine>(name, font, family, order, !localized);
        System::Log::info(kRegisterPlace, u"register font [%s]%c", name.c_str(), localized ? u'*' : u' ');
        fonts_.emplace(std::move(name), std::move(define));
    }
}

Font FontManager::getFont(std::u16string_view name, bool bold, bool italic) const {
    if (auto found = fonts_.find(std::u16string(name)); found != fonts_.end()) {
        const FontDefine& define = *found->second;
        // The plain style returns the registered face itself, with no matching that might choose a
        // sibling.
        if (!bold && !italic)
            return define.font;
        // Bold is relative to the registered face: 400 asks for 600, while 900 would give 1100 and
        // is held at 999.
        const int32_t weight = bold ? std::clamp(define.font->weight + 200, 1, 999) : define.font->weight;
        const FontStyle style = italic ? FontStyle::Italic : define.font->style;
        return define.family.firstMatchingFont(weight, define.font->stretch, style);
    }
    // With no registered face to start from, the fallback uses fixed weights, 400 or 600 for bold,
    // the same step of 200 as above.
    const Platform::Text::FontFamily* family = collection_->findFamily(Setting::DefaultFamily);
    if (!family && !collection_->families().empty())
        family = &collection_->families().front();
    if (!family)
        throw System::Error::withNote(kGetFontPlace, "no font is installed.");
    return family->firstMatchingFont(bold ? 600 : 400, 5, italic ? FontStyle::Italic : FontStyle::Normal);
}

// The pointers stay owned by the manager and are valid only while it lives.
std::vector<FontDefine*> FontManager::sortFontDefinesByName() const {
    std::vector<FontDefine*> list;
    list.reserve(fonts_.size());
    for (const auto& [name, define] : fonts_)
        list.push_back(define.get());
    std::sort(list.begin(), list.end(), [](const FontDefine* a, const FontDefine* b) {
        return System::compareNatural(a->name, b->name) < 0;
    });
    return list;
}

std::vector<FontDefine*> FontManager::sortFontDefinesByOrder() const {
    std::vector<FontDefine*> list = sortFontDefinesByName();
    // A stable sort over the list already sorted by name keeps entries with equal order values in
    // name order.
    std::stable_sort(list.begin(), list.end(),
                     [](const FontDefine* a, const FontDefine* b) { return a->order < b->order; });
    return list;
}

const FontDefine* FontManager::find(std::u16string_view name) const {
    auto found = fonts_.find(std::u16string(name));
    return found == fonts_.end() ? nullptr : found->second.get();
}

} // namespace Media
