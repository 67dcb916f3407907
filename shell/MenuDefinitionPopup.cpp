/*
 * Fills menus from the registered definitions of effects, movements, preset colours and fonts.
 * Most builders walk a list, skip hidden entries and pass the rest to a Listing, which finds or
 * makes the submenu for the entry's label and adds the item there. Where a current choice is
 * known, markLast bullets it. insertSiblingEffectMenu adds its items straight to the menu, since
 * its entries share one label. Without the service that holds the definitions, a menu stays as it
 * was.
 */
#include "shell/MenuDefinitionPopup.h"

#include "core/MenuDefineBase.h"
#include "core/Provider.h"
#include "core/TranslateService.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectService.h"
#include "effect/MenuDefine.h"
#include "effect/Palette.h"
#include "media/FontManager.h"
#include "platform/ui/Menu.h"
#include "shell/FileMenu.h"
#include "timeline/Object.h"

#include <cassert>
#include <vector>

namespace Menu {

namespace {

// One builder call: its menu and the submenus made for the labels so far.
class Listing {
public:
    explicit Listing(Window::BaseMenu& menu) : menu_(menu) {}

    // Appends the entry's item to the submenu of its label; the caller checks "hide".
    Window::MenuItem add(const MenuDefineBase& entry, std::function<void()> action) {
        // Remembered for markLast, which must directly follow the add that it marks.
        parent_ = &insertPathItems(translateItemName(entry), menu_, cache_);
        return parent_->insertItem(escapeAccessKeys(entry.getName()), std::move(action));
    }

    // Bullets the item just added, and its submenu when that is one of the menu's own items.
    void markLast(const Window::MenuItem& item) {
        assert(parent_);
        Window::BaseMenu::setRadioItem(item);
        item.menu->setItemChecked(item.id, true);
        // An item placed directly in the menu has no submenu to bullet.
        if (parent_ == &menu_)
            return;
        const int position = menu_.findSubMenu(*parent_);
        if (position < 0)
            return;
        menu_.menu().setRadioAt(position);
        menu_.menu().setCheckedAt(position, true);
    }

private:
    Window::BaseMenu& menu_;
    // Owns the submenu objects that parent_ may point to, so it must live through all the add
    // calls.
    PathCache cache_;
    Window::BaseMenu* parent_ = nullptr;
};

// The object's effect that an input or output menu switches, or null.
const Effect::EffectBase* currentEffect(const Edit::Object& object, uint8_t kind) {
    const auto& effects = object.effects;
    // An object counts only when its first effect is an input; the output, if any, is then taken
    // from the second place. Other kinds give null, which leaves the menu without a bullet.
    if (effects.empty() || effects[0]->kind() != Effect::kKindInput)
        return nullptr;
    if (kind == Effect::kKindInput)
        return effects[0].get();
    if (kind == Effect::kKindOutput && effects.size() > 1)
        return effects[1].get();
    return nullptr;
}

} // namespace

std::u16string translateItemName(const MenuDefineBase& entry) {
    const Translate::TranslateService* translate = Translate::TranslateService::instance();
    // With translation off or no service, the raw label serves as the submenu path.
    if (!Translate::isEnabled() || !translate)
        return entry.label;
    return translate->translate(Translate::Map::Effect, entry.label.c_str());
}

Window::BaseMenu& insertPathItems(const std::u16string& path, Window::BaseMenu& menu, PathCache& cache) {
    if (path.empty())
        return menu;
    Window::BaseMenu* parent = &menu;
    std::u16string accumulated;
    size_t begin = 0;
    while (true) {
        const size_t end = path.find(u'\\', begin);
        const std::u16string piece = path.substr(begin, end == std::u16string::npos ? end : end - begin);
        if (!accumulated.empty())
            accumulated += u'\\';
        accumulated += piece;
        // Keyed by the whole path so far, not by the piece, so equal names under different parents
        // stay apart. After A\B, the path A\C finds A in the cache and makes only the submenu C,
        // under the key A\C.
        std::unique_ptr<Window::BaseMenu>& sub = cache[accumulated];
        if (!sub)
            sub = std::make_unique<Window::BaseMenu>(*parent, escapeAccessKeys(piece));
        parent = sub.get();
        if (end == std::u16string::npos)
            return *parent;
        begin = end + 1;
    }
}

void insertObjectMenu(Window::BaseMenu& menu, int32_t layer, int32_t frame, uint8_t kind) {
    const Effect::EffectService* registry = Effect::EffectService::instance();
    if (!registry)
        return;
    Listing listing(menu);
    for (const Effect::EffectMenuDefine* entry : registry->getEffectMenuList(kind, 0, 0)) {
        // layer and frame are copied, since the action runs when the item is chosen. entry is a
        // plain pointer, so the registry's definitions must outlive the menu.
        if (entry->hide == 0)
            listing.add(*entry, [entry, layer, frame] { entry->createObject(layer, frame); });
    }
}

void insertEffectMenu(Window::BaseMenu& menu, const std::shared_ptr<Edit::Object>& object, uint8_t kind,
                      uint8_t media, Effect::EffectBase* anchor) {
    const Effect::EffectService* registry = Effect::EffectService::instance();
    if (!registry || !object)
        return;
    const Effect::EffectBase* current = currentEffect(*object, kind);
    Listing listing(menu);
    for (const Effect::EffectMenuDefine* entry : registry->getEffectMenuList(kind, media, 0)) {
        if (entry->hide != 0)
            continue;
        // The shared pointer keeps the object alive as long as the action exists; anchor is a
        // plain pointer and must still be valid when an item is chosen.
        const Window::MenuItem item =
            listing.add(*entry, [entry, object, anchor] { entry->setEffect(object, anchor, false); });
        if (current && entry->isDefineOf(*current))
            listing.markLast(item);
    }
}

void insertSiblingEffectMenu(Window::BaseMenu& menu, const std::shared_ptr<Edit::Object>& object,
                             Effect::EffectBase& instance) {
    const Effect::EffectService* registry = Effect::EffectService::instance();
    if (!registry)
        return;
    const uint8_t kind = instance.kind();
    assert(kind == Effect::kKindFilter || kind == Effect::kKindInput || kind == Effect::kKindControl);
    // Throws for an unregistered effect, before anything is added.
    const std::u16string& label = registry->findEffect(instance.name()).label;
    // A filter hands setEffect the instance itself and true; the input and control kinds hand it
    // null and false.
    const bool filter = kind == Effect::kKindFilter;
    for (const Effect::EffectMenuDefine* entry : registry->getEffectMenuList(kind, instance.media(), 0)) {
        // Control effects are offered only with usage 3 or 5; other kinds are not tested.
        if (kind == Effect::kKindControl && entry->getUsage() != 3 && entry->getUsage() != 5)
            continue;
        // Labels are compared untranslated, so the choice of siblings does not depend on the
        // language.
        if (entry->hide != 0 || entry->label != label)
            continue;
        Effect::EffectBase* replaced = filter ? &instance : nullptr;
        const Window::MenuItem item =
            menu.insertItem(escapeAccessKeys(entry->getName()), [entry, object, replaced, filter] {
                entry->setEffect(object, replaced, filter);
            });
        Window::BaseMenu::setRadioItem(item);
        item.menu->setItemChecked(item.id, entry->isDefineOf(instance));
    }
}

void insertMovementMenu(Window::BaseMenu& menu, const Effect::EffectItemNumber& item,
                        std::function<void(const Effect::MovementDefine&)> choose) {
    const Effect::EffectService* registry = Effect::EffectService::instance();
    if (!registry)
        return;
    Listing listing(menu);
    for (const Effect::MovementDefine* entry : registry->getMovementMenuList(item.extraMovements)) {
        if (entry->hide != 0)
            continue;
        // Each action holds its own copy of choose, so the caller's function need not outlive this
        // call.
        const Window::MenuItem added = listing.add(*entry, [choose, entry] { choose(*entry); });
        // Compared by address: an entry is current only when the item uses that entry's own
        // prototype object.
        if (entry->prototype().get() == item.movement)
            listing.markLast(added);
    }
}

void insertPresetColorMenu(Window::BaseMenu& menu,
                           std::function<void(const Effect::PresetColorDefine&)> choose) {
    Effect::EffectService* registry = Effect::EffectService::instance();
    if (!registry)
        return;
    Listing listing(menu);
    // No current colour is passed in, so no item is bulleted.
    for (const Effect::PresetColorDefine* entry : registry->palettes().getPresetColorMenuList()) {
        if (entry->hide == 0)
            listing.add(*entry, [choose, entry] { choose(*entry); });
    }
}

void insertFontMenu(Window::BaseMenu& menu, std::function<void(const Media::FontDefine&)> choose,
                    const std::u16string& current) {
    const Media::FontManager* fonts = System::findService<Media::FontManager>();
    if (!fonts)
        return;
    Listing listing(menu);
    for (const Media::FontDefine* entry : fonts->sortFontDefinesByOrder()) {
        if (entry->hide != 0)
            continue;
        const Window::MenuItem added = listing.add(*entry, [choose, entry] { choose(*entry); });
        // The current font is known by name only. When it is hidden or not in the list, nothing is
        // bulleted.
        if (entry->name == current)
            listing.markLast(added);
    }
}

} // namespace Menu
