// Language files: read as the current language, then asked for translations of every map.

#include "Setup.h"
#include "core/TranslateService.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Function statics are built once, in this order, on the first input: the data folders are set
    // up before the service's constructor runs, and the same service then takes all later inputs.
    static const TestSupport::DataFolders& folders = FuzzSupport::folders();
    static Translate::TranslateService service;
    // The file's stem is the language name set below. It is rewritten for each input before
    // loadLanguage(), so the long-lived service reads these bytes.
    FuzzSupport::writeData("Language/fuzz.zel2", FuzzSupport::textOf(data, size));
    service.setLanguage(u"fuzz");
    service.loadLanguage();
    for (const Translate::Map map : {Translate::Map::Effect, Translate::Map::Message, Translate::Map::Menu,
                                     Translate::Map::Dialog, Translate::Map::Name}) {
        (void)service.translate(map, u"Root");
        (void)service.translate(map, u"Scene");
        (void)service.translate(map, u"\n");
    }
    (void)Translate::translateText(u"ファイル");
    (void)service.listLanguages();
    (void)folders;
    return 0;
}
