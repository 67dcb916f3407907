// Menu definitions: the label, order and hide settings of every effect and movement, read from the
// settings file when the registry is built, then listed and sorted as the menus list them.

#include "Setup.h"
#include "core/SettingService.h"
#include "effect/EffectService.h"
#include "objects/BuiltinEffects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool hooked = [] {
        FuzzSupport::setUpEffectHost();
        return true;
    }();
    static const std::shared_ptr<System::IniFile> settings = Setting::getSettingDocument();
    settings->loadFile(FuzzSupport::writeData("zelto2.ini", FuzzSupport::textOf(data, size)));
    FuzzSupport::attempt([] {
        Effect::EffectService service(Effect::registerBuiltinEffects);
        for (const uint8_t kind : {0, 200, 201}) {
            for (const uint8_t media : {0, 1, 2, 3})
                (void)service.getEffectMenuList(kind, media, media);
        }
        (void)service.getEffectLabelList();
        (void)service.getMovementMenuList();
        (void)service.movementParams().getLabelList();
    });
    (void)hooked;
    return 0;
}
