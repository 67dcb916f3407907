// The option files and the settings file, read by the settings service at its start, and the cursor
// moves of the settings file read as the move commands read them. The first byte chooses the file the
// rest becomes; the installed copies stay empty.

#include "Setup.h"
#include "core/SettingService.h"
#include "core/Text.h"
#include "timeline/EditOptions.h"
#include "timeline/FrameRate.h"

#include <array>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::array<const char*, 4> files = {"system.conf", "style.conf", "effect.conf",
                                                     "zelto2.ini"};
    FuzzSupport::folders();
    if (size == 0)
        return 0;
    for (const char* name : files) {
        std::error_code ignored;
        std::filesystem::remove(FuzzSupport::folders().data(name), ignored);
    }
    FuzzSupport::writeData(files[data[0] % files.size()], FuzzSupport::textOf(data + 1, size - 1));
    FuzzSupport::attempt([] {
        Setting::SettingService service;
        (void)Setting::scaleLayoutValue(service.layout.getValue("FooterHeight").text, 1.5);
        (void)Setting::scaleFontValue(service.font.getValue("Log").text, 1.5);
        const Edit::EditOptions edit(Setting::getSettingDocument().get());
        for (const std::u16string* move :
             {&edit.customMoveFrameA, &edit.customMoveFrameB, &edit.customMoveFrameC, &edit.customMoveFrameD})
            (void)Edit::parseTimeText(System::toUtf8String(*move), 30, 1);
    });
    return 0;
}
