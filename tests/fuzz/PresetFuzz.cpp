// Movement preset files and stored default effect files. The first byte chooses: an even one reads the
// rest as a preset file (the program's, then a user's), an odd one as the default file of the built-in
// effect its upper bits name.

#include "EffectRun.h"
#include "Setup.h"
#include "effect/EffectBase.h"
#include "effect/EffectSection.h"
#include "effect/EffectService.h"
#include "effect/MovementParams.h"
#include "objects/BuiltinEffects.h"

#include <memory>

namespace {

// The built-in effects of the run with the names of their definitions.
class Services : public FuzzSupport::EffectRun {
public:
    Services() {
        for (Effect::EffectMenuDefine* entry : effects->getEffectMenuList(0, 0, 0)) {
            if (const auto* define = dynamic_cast<Effect::EffectDefine*>(entry))
                names.push_back(define->prototype()->name());
        }
    }

    std::vector<const char16_t*> names;
};

void readPresets(const std::u16string& path) {
    for (const bool presetFile : {true, false}) {
        Effect::MovementParamsManager manager;
        FuzzSupport::attempt([&] { manager.registerMovementParams(path, presetFile); });
        for (const Effect::MovementParamsDefine* preset : manager.getMenuList())
            (void)manager.find(preset->name);
        (void)manager.getLabelList();
    }
}

void readDefaults(const Services& services, const char16_t* name, const std::u16string& path) {
    const std::shared_ptr<Effect::EffectBase> prototype = services.effects->createEffect(name);
    Effect::loadDefaultFile(*prototype, path);
    for (const Effect::EffectItem* item : prototype->items())
        FuzzSupport::attempt([&] { (void)item->toString(); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Services services;
    if (size == 0)
        return 0;
    const std::string_view rest = FuzzSupport::textOf(data + 1, size - 1);
    if (data[0] & 1)
        readDefaults(services, services.names[(data[0] >> 1) % services.names.size()],
                     FuzzSupport::writeData("Default/fuzz.effect", rest));
    else
        readPresets(FuzzSupport::writeData("Default/fuzz.params", rest));
    return 0;
}
