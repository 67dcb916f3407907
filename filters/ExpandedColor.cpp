/*
 * Replaces a colour item's own value with that of an expanded colour effect placed after the
 * item's effect on the same object. The item's position among the colour items of its effect picks
 * which effect of the following run supplies the value, and when no such run fits, the item's own
 * colour is returned.
 */
#include "filters/ColorFilters.h"
#include "timeline/Object.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace Effect {

namespace {

uint8_t channel(double value) {
    // Rounds before clamping, so 254.6 gives 255 and -3 gives 0.
    return static_cast<uint8_t>(std::clamp(std::lround(value), 0l, 255l));
}

bool isColorItem(const EffectItem* item) {
    return item->typeCode() == kItemColor || item->typeCode() == kItemOptionalColor;
}

bool isExpandedColor(const EffectBase& effect) {
    return std::u16string_view(effect.name()) == ExpandedColorFilter::kName;
}

} // namespace

std::array<uint8_t, 3> ExpandedColorResource::overrideColor(const Edit::ObjectFrame& frame,
                                                            const EffectItemColor& item) const {
    return ExpandedColorFilter::overrideColor(frame, item);
}

std::array<uint8_t, 3> ExpandedColorFilter::overrideColor(const Edit::ObjectFrame& frame,
                                                          const EffectItemColor& item) {
    const std::array<uint8_t, 3> own{item.red, item.green, item.blue};
    if (!frame.object)
        return own;
    const Edit::EffectList& effects = frame.object->effects;
    // The owner is found by the item's address, so a copy of an item finds none.
    const auto owner = std::find_if(effects.begin(), effects.end(), [&item](const auto& effect) {
        const ItemList& items = effect->items();
        return std::find(items.begin(), items.end(), &item) != items.end();
    });
    if (owner == effects.end())
        return own;
    const ItemList& items = (*owner)->items();
    const auto before =
        std::count_if(items.begin(), std::find(items.begin(), items.end(), &item), isColorItem);
    // An input effect is followed by its output effect, which the run does not count.
    const auto runStart = (*owner)->kind() == kKindInput ? 2 : 1;
    // Keeps the run inside the list. For a second colour item `before` is 1, so a non-input owner
    // at index 3 needs effects 4 and 5, a list of at least 6.
    if (effects.end() - owner <= runStart + before)
        return own;
    const auto run = owner + runStart;
    // A different effect anywhere up to the supplier cancels the override.
    if (!std::all_of(run, run + before + 1, [](const auto& effect) { return isExpandedColor(*effect); }))
        return own;
    const auto& supplier = static_cast<const ExpandedColorFilter&>(*run[before]);
    return {channel(supplier.red.getValue(frame)), channel(supplier.green.getValue(frame)),
            channel(supplier.blue.getValue(frame))};
}

} // namespace Effect
