/*
 * Holds the parts common to all effect items: joining the effect's list, and the fallbacks that
 * send script numbers and older values through fromString.
 */
#include "effect/EffectItem.h"

#include "core/Error.h"

namespace Effect {

void throwNotImplemented(const char* place) {
    throw System::Error::withNote(place, "not implement.", nullptr);
}

void notifyOnEdit(std::initializer_list<EffectItem*> items) {
    for (EffectItem* item : items)
        item->setNotify(true);
}

EffectItem::EffectItem(ItemList& list, uint8_t code, std::u16string name)
    : name_(std::move(name)), code_(code) {
    // Effects are made often and most hold a handful of items, which one allocation then takes.
    if (list.capacity() == 0)
        list.reserve(8);
    // The list keeps this very address, so the item must stay where it was built for as long as
    // the list is used. Copies do not pass through here and join no list.
    list.push_back(this);
}

void EffectItem::fromNumberString(std::string_view text) {
    fromString(text);
}

void EffectItem::fromSboString(std::string_view value, std::u16string_view, std::u16string_view, bool) {
    fromString(value);
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItem::createControl(Component::EffectSetting& block) {
    const auto kind = controlKind();
    if (!kind)
        return {};
    return block.makeItemControl(*kind, *this);
}

void EffectItem::setFilePath(std::u16string_view) {
    throwNotImplemented("Effect::EffectItem::setFilePath");
}

} // namespace Effect
