/*
 * Builds and reorders the effect list of an object and reads the values of its number items. An
 * object with an input effect keeps it at index 0 and its output effect at index 1, with filters
 * behind; the setters build this layout and throw when an effect does not fit. The pointers they
 * return point into the list and hold only until it changes. Effects are created through
 * newInstance, and validateEffectList restores the layout after a change. The value readers return
 * maps keyed by item address, so a result is of use only while those items live.
 */
#include "timeline/EffectManager.h"

#include "core/Error.h"
#include "effect/EffectService.h"
#include "effect/MovementBase.h"
#include "effect/ObjectFrame.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace Edit::EffectManager {
namespace {

// The object's own service goes before the global one; with neither, this throws.
const Effect::EffectService& serviceOf(const Object& object) {
    if (object.effectService)
        return *object.effectService;
    if (Effect::EffectService* service = Effect::EffectService::instance())
        return *service;
    throw System::Error::withNote("Edit::EffectManager", "singleton instance not created.");
}

[[noreturn]] void fail(const char* place, const char* message) {
    throw System::Error::withNote(place, message);
}

bool isKind(const EffectHandle& effect, uint8_t kind) {
    return effect && effect->kind() == kind;
}

std::vector<EffectHandle>::iterator positionOf(Object& object, const Effect::EffectBase& effect) {
    return std::find_if(object.effects.begin(), object.effects.end(),
                        [&](const EffectHandle& entry) { return entry.get() == &effect; });
}

} // namespace

// Takes media codes. An effect of 0 fits every object; an object of 1 or 2 also takes 3, and an
// object of 3 takes all but 4. So (1, 3) and (3, 2) fit, while (1, 2) and (3, 4) do not.
bool fitsForAdding(uint8_t object, uint8_t effect) {
    if (effect == object || effect == 0)
        return true;
    if ((object == 1 || object == 2) && effect == 3)
        return true;
    return object == 3 && effect != 4;
}

// Differs from fitsForAdding in the meaning of 0: here an object of 0 keeps every effect, while an
// effect of 0 stays only on an object of 0.
bool fitsForKeeping(uint8_t object, uint8_t effect) {
    if (effect == object || object == 0)
        return true;
    if ((effect == 1 || effect == 2) && object == 3)
        return true;
    return effect == 3 && object != 4;
}

bool isControlEffectName(const char16_t* name) {
    static constexpr std::array<std::u16string_view, 4> kNames = {
        u"グループ制御", u"カメラ制御", u"グループ制御(音声)", u"時間制御(オブジェクト)"};
    // A null name counts as empty and so matches none of the names.
    const std::u16string_view wanted(name ? name : u"");
    return std::find(kNames.begin(), kNames.end(), wanted) != kNames.end();
}

ObjectType getObjectType(const Object& object) {
    constexpr const char* place = "Edit::EffectManager::getObjectType";
    if (object.effects.empty())
        fail(place, "not exist effect.");
    const Effect::EffectBase& top = *object.effects.front();
    switch (top.kind()) {
    case Effect::kKindInput: {
        // The second effect, where the output stands, decides the type: media 1 is video, 2 is
        // audio. Any other code, or a list with the input alone, counts as both.
        const uint8_t media = object.effects.size() >= 2 ? object.effects[1]->media() : 0;
        return media == 1 ? ObjectType::Video : media == 2 ? ObjectType::Audio : ObjectType::VideoAudio;
    }
    case Effect::kKindFilter:
        return top.media() == 1   ? ObjectType::VideoFilter
               : top.media() == 2 ? ObjectType::AudioFilter
                                  : ObjectType::Filter;
    case Effect::kKindControl:
        return ObjectType::Control;
    default:
        fail(place, "illegal top effect.");
    }
}

EffectHandle newInstance(const Effect::EffectDefine& define) {
    EffectHandle effect = define.prototype()->clone();
    effect->shareResource(*define.prototype());
    // The stored defaults go on last, over what the clone took from the prototype.
    effect->setItemData(define.loadDefault());
    return effect;
}

// Picks the setter by the type of the define; each setter makes its own checks and throws on a
// misfit.
EffectHandle* setEffectByDefine(Object& object, const Effect::EffectDefine& define) {
    switch (define.getType()) {
    case Effect::kKindInput:
        return setInputEffect(object, define);
    case Effect::kKindOutput:
        return setOutputEffect(object, define);
    case Effect::kKindFilter:
        return setFilterEffect(object, define);
    case Effect::kKindControl:
        return setControlEffect(object, define);
    default:
        fail("Edit::EffectManager::setEffectByDefine", "invalid effect type.");
    }
}

EffectHandle* setInputEffect(Object& object, const Effect::EffectDefine& define) {
    constexpr const char* place = "Edit::EffectManager::setInputEffect";
    EffectList& effects = object.effects;
    if (effects.empty()) {
        // The input goes in first, because setOutputEffect looks at the front of the list to check
        // the output against it.
        effects.push_back(newInstance(define));
        setOutputEffect(object, serviceOf(object).getOutputEffect(define));
        // Taken only now: adding the output may have moved the handles in memory.
        return &effects.front();
    }
    if (!isKind(effects.front(), Effect::kKindInput))
        fail(place, "different effect type.");
    // Setting the same effect again keeps the existing instance with its values.
    if (define.isDefineOf(*effects.front()))
        return &effects.front();
    const uint8_t usage = define.getUsage();
    // Every effect behind the input is checked before the replacement, so a misfit throws with the
    // list unchanged. An input of usage 1 is refused, for example, while an effect of media 2 is
    // present.
    for (size_t i = 1; i < effects.size(); ++i) {
        if (!fitsForAdding(usage, effects[i]->media()))
            fail(place, "different filter effect type.");
    }
    effects.front() = newInstance(define);
    return &effects.front();
}

EffectHandle* setOutputEffect(Object& object, const Effect::EffectDefine& define) {
    constexpr const char* place = "Edit::EffectManager::setOutputEffect";
    EffectList& effects = object.effects;
    if (effects.empty()) {
        // On an empty object only a video output that names a default input can start the list;
        // that input is then put in front of it.
        const Effect::EffectDefine* input = define.prototype()->getDefaultInputEffect();
        if (define.getMediaType() != Effect::kMediaVideo || !input)
            fail(place, "not exist input effect.");
        effects.push_back(newInstance(*input));
    }
    if (!isKind(effects.front(), Effect::kKindInput))
        fail(place, "different effect type.");
    if (!fitsForAdding(effects.front()->usage(), define.getMediaType()))
        fail(place, "different effect type.");
    // Index 1 is the output's place: filled when the input stands alone, otherwise replaced,
    // unless the same effect is there already.
    if (effects.size() == 1) {
        effects.push_back(newInstance(define));
    } else if (!define.isDefineOf(*effects[1])) {
        effects[1] = newInstance(define);
    }
    return &effects[1];
}

EffectHandle* setFilterEffect(Object& object, const Effect::EffectDefine& define) {
    EffectList& effects = object.effects;
    // An empty object takes any filter, which then becomes the top effect and decides the object's
    // type.
    if (!effects.empty() && !fitsForAdding(effects.front()->usage(), define.getMediaType()))
        fail("Edit::EffectManager::setFilterEffect", "different effect type.");
    effects.push_back(newInstance(define));
    return &effects.back();
}

EffectHandle* setControlEffect(Object& object, const Effect::EffectDefine& define) {
    EffectList& effects = object.effects;
    if (!effects.empty()) {
        const EffectHandle& first = effects.front();
        // Only a control effect of usage 5 can give way to another control effect.
        if (!isKind(first, Effect::kKindControl) || first->usage() != 5)
            fail("Edit::EffectManager::setControlEffect", "can not change control effect.");
        // The whole list goes, including whatever stood behind the old control effect.
        effects.clear();
    }
    // Set for the listed names alone; with any other control effect the flag becomes false.
    object.isControl = isControlEffectName(define.getKey());
    effects.push_back(newInstance(define));
    return &effects.back();
}

void validateEffectList(Object& object) {
    EffectList& effects = object.effects;
    if (effects.empty())
        fail("Edit::EffectManager::validateEffectList", "not exist effect.");
    // A copy of the handle, so that the comparison below does not depend on positions that change
    // during the erase.
    const EffectHandle first = effects.front();
    const uint8_t o1 = first->usage();
    // Without an output effect the top effect's usage stands in, so both tests below then ask the
    // same.
    const uint8_t o2 =
        effects.size() >= 2 && isKind(effects[1], Effect::kKindOutput) ? effects[1]->media() : o1;
    // An effect must fit both the top effect and the output. With codes 3 and 1, an effect of
    // media 2 passes the first test, fails the second and is dropped. An output that does not fit
    // its input is dropped too, and a default one is inserted below.
    std::erase_if(effects, [&](const EffectHandle& effect) {
        return effect != first &&
               (!fitsForKeeping(o1, effect->media()) || !fitsForKeeping(o2, effect->media()));
    });
    if (first->kind() != Effect::kKindInput)
        return;
    if (effects.size() >= 2 && isKind(effects[1], Effect::kKindOutput))
        return;
    // The untranslated name finds the definition whatever the display shows.
    const Effect::EffectService& service = serviceOf(object);
    const Effect::EffectDefine& output = service.getOutputEffect(service.findEffect(first->name()));
    // Inserted, not written over index 1: a filter that fits must not be lost.
    effects.insert(effects.begin() + 1, newInstance(output));
}

void removeEffectIf(Object& object, const EffectPredicate& predicate) {
    std::erase_if(object.effects, predicate);
}

// The index of the first match, or -1 when there is none.
int32_t findEffect(const EffectList& effects, const EffectPredicate& predicate) {
    const auto found = std::find_if(effects.begin(), effects.end(), predicate);
    return found == effects.end() ? -1 : static_cast<int32_t>(found - effects.begin());
}

// Swaps only two neighbouring filters, so a filter never passes an input, output or control
// effect. An effect that is not in the list, or is already first, stays as it is.
void moveEffectUp(Object& object, const Effect::EffectBase& effect) {
    const auto position = positionOf(object, effect);
    if (position == object.effects.end() || position == object.effects.begin())
        return;
    if (effect.kind() != Effect::kKindFilter || !isKind(*(position - 1), Effect::kKindFilter))
        return;
    std::iter_swap(position, position - 1);
}

void moveEffectDown(Object& object, const Effect::EffectBase& effect) {
    const auto position = positionOf(object, effect);
    if (position == object.effects.end() || position + 1 == object.effects.end())
        return;
    if (effect.kind() != Effect::kKindFilter || !isKind(*(position + 1), Effect::kKindFilter))
        return;
    std::iter_swap(position, position + 1);
}

// Brings a filter just added at the end to its place. It moves forward until it stands right
// behind the target or meets an effect that is not a filter: with input, output, A, B, N and
// target A, N passes B and stops behind A. A null target takes it in front of all the filters it
// can pass.
void moveEffectTo(Object& object, const Effect::EffectBase& effect, const Effect::EffectBase* target) {
    EffectList& effects = object.effects;
    if (effects.empty() || effects.back().get() != &effect || effect.kind() != Effect::kKindFilter)
        return;
    for (size_t i = effects.size() - 1; i > 0; --i) {
        const EffectHandle& before = effects[i - 1];
        if (before.get() == target || before->kind() != Effect::kKindFilter)
            return;
        std::swap(effects[i], effects[i - 1]);
    }
}

void resizeItemValues(Effect::EffectBase& effect, int32_t sectionCount) {
    // A section has a value at both ends, so n sections need n + 1 values.
    forEachNumberItem(effect, [&](Effect::EffectItemNumber& item) { item.resizeValues(sectionCount + 1); });
}

void resizeItemValues(Object& object) {
    // Points divide the object: 2 points make 3 sections, and so 4 values for each number item.
    for (const EffectHandle& effect : object.effects)
        resizeItemValues(*effect, object.sectionPointCount() + 1);
}

Effect::ValueOverrides getItemValues(const Object& object, int32_t frame, bool interpolate,
                                     const Effect::ValueOverrides* overrides) {
    Edit::ObjectFrame head;
    head.layer = object.layer;
    head.frame = frame;
    // Time equals the frame here, so values are read at whole frames.
    head.time = frame;
    head.objectFrames = object.frames();
    Effect::getSectionPosition(head.section, head.objectFrames, frame, frame);
    Effect::ValueOverrides values;
    object.forEachNumberItem([&](Effect::EffectItemNumber& item) {
        if (overrides) {
            if (const auto found = overrides->find(&item); found != overrides->end()) {
                // An override wins over the item's own value, but the index it carried is not
                // passed on.
                values[&item] = {found->second.value, Effect::ValueOverride::kNoIndex};
                return;
            }
        }
        const Effect::MovementBase& movement = *item.movement;
        Effect::SectionPosition position = head.section;
        double value = 0.0;
        if (movement.hasTimeControl() && interpolate) {
            const double from = item.valueAt(position.index);
            const double to = item.valueAt(position.index + 1);
            // A straight line between the values at the two ends of the section: from 10 to 30, at
            // 5 of 20 frames, gives 15.
            value = from + (to - from) * position.localTime / position.length;
        } else {
            if (movement.hasTimeControl()) {
                // The movement may choose another section to read; a negative answer keeps the one
                // the frame lies in.
                const int32_t index = movement.getSectionIndex(item, position);
                if (index >= 0)
                    position.index = index;
            } else if (item.flags & Effect::kFlagIgnoreSections) {
                position = Effect::wholeObjectPosition(head.objectFrames, frame);
            }
            value = movement.getValue(item, position, head);
        }
        values[&item] = {value, Effect::ValueOverride::kNoIndex};
    });
    return values;
}

// Reads the stored values at a section boundary, with no movement applied. Boundaries are counted
// on the timing object, which may be divided differently from the object whose values are read.
Effect::ValueOverrides getSectionItemValues(const Object& object, const Object& timing, int32_t boundary,
                                            const Object* keyObject) {
    Effect::ValueOverrides values;
    const int32_t points = timing.sectionPointCount();
    for (size_t e = 0; e < object.effects.size(); ++e) {
        const Effect::ItemList& items = object.effects[e]->items();
        for (size_t i = 0; i < items.size(); ++i) {
            auto* item = items[i]->typeCode() == Effect::kItemNumber
                             ? dynamic_cast<Effect::EffectItemNumber*>(items[i])
                             : nullptr;
            if (!item)
                continue;
            const auto size = static_cast<int32_t>(item->values.size());
            int32_t index = 0;
            // Boundary 0 reads the first value, and a boundary past the last point reads the last.
            // Between them the boundary is the index only if the item has a value for each
            // boundary; otherwise the first value is used. With 2 points, boundary 2 reads index 2
            // of 4 values but index 0 of 2 values, and boundary 3 reads the last of either.
            if (size >= 2 && boundary >= 1)
                index = boundary <= points ? (size == points + 2 ? boundary : 0) : size - 1;
            const double value = item->valueAt(index);
            const Effect::EffectItemNumber* key = item;
            if (keyObject) {
                // The result is keyed by the item at the same effect and item position in the key
                // object; a value without a number item there is left out.
                key = nullptr;
                if (e < keyObject->effects.size() && i < keyObject->effects[e]->items().size())
                    key = dynamic_cast<const Effect::EffectItemNumber*>(keyObject->effects[e]->items()[i]);
                if (!key || key->typeCode() != Effect::kItemNumber)
                    continue;
            }
            values[key] = {value, Effect::ValueOverride::kNoIndex};
        }
    }
    return values;
}

void copyEffectList(const Object& source, Object& target) {
    // Source and target must be different objects, since this would otherwise empty the list about
    // to be copied.
    target.effects.clear();
    const Effect::EffectService& service = serviceOf(source);
    for (const EffectHandle& effect : source.effects) {
        // By the untranslated name: the display name may be translated or show a file or text.
        EffectHandle copy = newInstance(service.findEffect(effect->name()));
        // The source's item data replaces the defaults that newInstance has just set.
        copy->setItemData(*effect);
        copy->disabled = effect->disabled;
        copy->folded = effect->folded;
        target.effects.push_back(std::move(copy));
    }
    target.isControl = source.isControl;
}

} // namespace Edit::EffectManager
