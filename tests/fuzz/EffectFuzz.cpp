// Effect sections and item texts. The first byte chooses: an even one reads the rest as the effect
// sections of a file, an odd one gives the rest to the fromString of one item of every item type. Whatever
// an item reads, it writes in a form that reads back to the same text.

#include "EffectRun.h"
#include "Setup.h"
#include "core/IniFile.h"
#include "effect/EffectBase.h"
#include "effect/EffectItem.h"
#include "effect/EffectSection.h"
#include "effect/EffectService.h"
#include "effect/OptionLists.h"
#include "objects/BuiltinEffects.h"

#include <map>
#include <memory>

namespace {

using FuzzSupport::attempt;

// An item of a built-in effect: the effect's name and the item's place in its list.
struct ItemPlace {
    const char16_t* effect;
    size_t index;
};

// The built-in effects of the run with one item of each type.
class Services : public FuzzSupport::EffectRun {
public:
    Services() {
        for (Effect::EffectMenuDefine* entry : effects->getEffectMenuList(0, 0, 0)) {
            const auto* define = dynamic_cast<Effect::EffectDefine*>(entry);
            if (!define)
                continue;
            const auto& items = define->prototype()->items();
            for (size_t i = 0; i < items.size(); ++i)
                oneOfEachType.try_emplace(items[i]->typeCode(), ItemPlace{define->prototype()->name(), i});
        }
    }

    std::map<uint8_t, ItemPlace> oneOfEachType;
};

// An item's text reads back to itself.
void checkRoundTrip(const Services& services, const ItemPlace& place, const Effect::EffectItem& item) {
    std::string written;
    try {
        written = item.toString();
    } catch (const std::exception&) {
        return; // an item that cannot be written refuses the save instead
    }
    const std::shared_ptr<Effect::EffectBase> fresh = services.effects->createEffect(place.effect);
    Effect::EffectItem& back = *fresh->items()[place.index];
    try {
        back.fromString(written);
    } catch (const std::exception& failure) {
        FuzzSupport::fail("an item does not read what it wrote", written + "\n" + failure.what());
    }
    if (back.toString() != written)
        FuzzSupport::fail("an item reads its text as another one",
                          System::toUtf8String(item.name()) + ": " + written + "\n----\n" + back.toString());
}

// The parts the text object and the numbered images find in outside text.
void scanForParts(std::u16string_view text) {
    for (auto part = Effect::OptionList::findTextScript(text); part;
         part = Effect::OptionList::findTextScript(text, part->end)) {
    }
    (void)Effect::OptionList::splitNumberedImageName(text);
}

void readItemTexts(const Services& services, std::string_view text) {
    scanForParts(System::toWideString(text));
    for (const auto& [type, place] : services.oneOfEachType) {
        const std::shared_ptr<Effect::EffectBase> effect = services.effects->createEffect(place.effect);
        Effect::EffectItem& item = *effect->items()[place.index];
        bool read = true;
        try {
            item.fromString(text);
        } catch (const std::exception&) {
            read = false;
        }
        if (read)
            checkRoundTrip(services, place, item);
        attempt([&] { item.fromSboString(text, item.name(), effect->name(), false); });
    }
}

void readSections(const Services& services, std::string_view text) {
    System::IniFile file;
    file.loadMemory(text);
    for (const auto& [name, section] : file.sections()) {
        const System::IniFile::SectionRef found = file.findSection(name);
        std::u16string effectName;
        attempt([&] { effectName = found.getValue("effect.name").toString(); });
        std::shared_ptr<Effect::EffectBase> effect, older;
        attempt([&] {
            effect = services.effects->createEffect(effectName);
            older = services.effects->createEffect(effectName);
        });
        if (!effect)
            continue;
        // Each form is read into a new effect, as the project and the older import do.
        attempt([&] { effect->loadIniSectionParameter(found); });
        attempt([&] { Effect::loadSboSectionParameter(*older, found); });
        for (size_t i = 0; i < effect->items().size(); ++i) {
            checkRoundTrip(services, ItemPlace{effect->name(), i}, *effect->items()[i]);
            checkRoundTrip(services, ItemPlace{effect->name(), i}, *older->items()[i]);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Services services;
    if (size == 0)
        return 0;
    const std::string_view rest = FuzzSupport::textOf(data + 1, size - 1);
    if (data[0] & 1)
        readItemTexts(services, rest);
    else
        readSections(services, rest);
    return 0;
}
