// A general plug-in that calls the edit-section callbacks and its project data with the input's bytes:
// handles it was given, deleted or made up, any layer and frame, names and values with odd bytes, keys and
// values the project file could not hold, binary data of any size. The scene keeps its invariants, and
// whatever the host stored reads back the same after the project is saved and loaded again.
//
// The callbacks may leave the driver's frames by the guard's jump: the functions the host calls keep
// nothing that needs a destructor.

#include "EffectRun.h"
#include "FuzzBytes.h"
#include "SceneChecks.h"
#include "Setup.h"
#include "core/EventService.h"
#include "core/Provider.h"
#include "core/UiThread.h"
#include "plugin/CommonPluginService.h"
#include "plugin/PluginInterface.h"
#include "timeline/EditService.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/UndoService.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Fuzz::Bytes;

Bytes bytes;

// Every run on the one thread, which is the UI thread.
struct InlineUi final : System::UiThread {
    bool isUiThread() const override { return true; }
    void post(std::function<void()> function) override { function(); }
    bool send(std::function<void()> function) override {
        function();
        return true;
    }
    bool beginBlockingWait() override { return true; }
    void endBlockingWait() override {}
    System::Provider<System::UiThread> provider{*this};
};

// The services an edit section and a project round trip need, and the fuzzed plug-in loaded once.
struct Services {
    Services() {
        const std::filesystem::path plugins = FuzzSupport::folders().data("generalplugins");
        std::filesystem::create_directories(plugins);
        std::filesystem::remove(plugins / "fuzzgeneral.zex2");
        std::filesystem::create_symlink(ZELTO_FUZZ_GENERAL_PLUGIN, plugins / "fuzzgeneral.zex2");
        common = std::make_unique<Plugin::CommonPluginService>(System::toWideString(plugins.string()));
        if (common->plugins().size() != 1)
            FuzzSupport::fail("the fuzzed general plug-in did not load", ZELTO_FUZZ_GENERAL_PLUGIN);
        void* library = common->plugins()[0]->module->handle();
        loadHook = static_cast<void (**)(PROJECT_FILE*)>(dlsym(library, "FuzzLoadHook"));
        saveHook = static_cast<void (**)(PROJECT_FILE*)>(dlsym(library, "FuzzSaveHook"));
    }

    const FuzzSupport::EffectRun effects;
    InlineUi ui;
    Event::EventService events{ui};
    Undo::UndoService undo;
    Edit::EditService edit;
    std::unique_ptr<Plugin::CommonPluginService> common;
    void (**loadHook)(PROJECT_FILE*) = nullptr;
    void (**saveHook)(PROJECT_FILE*) = nullptr;
};

// Edge numbers, or any.
int32_t number() {
    static constexpr int32_t kEdges[] = {0, 1, -1, 100, INT32_MAX, INT32_MIN, 99999, 100000, INT32_MAX - 80};
    const uint8_t choice = bytes.take<uint8_t>();
    return choice < std::size(kEdges) ? kEdges[choice] : bytes.take<int32_t>();
}

// Texts live in buffers that the next few texts do not reuse: a call takes up to three.
constexpr size_t kTextBytes = 4100;
char narrow[4][kTextBytes + 1];
char16_t wide[4][kTextBytes + 1];
unsigned textTurn = 0;

// Its length: short, or 0, 1, 4096 or 4097 bytes, filled with the bytes that follow, repeated.
size_t textLength() {
    static constexpr size_t kLengths[] = {0, 1, 4096, 4097};
    const uint8_t choice = bytes.take<uint8_t>();
    return choice < 4 ? kLengths[choice] : choice % 24;
}

template <class Char> void fillText(Char* out, size_t length) {
    const uint8_t pattern = bytes.take<uint8_t>() % 8 + 1;
    Char repeated[8]{};
    for (uint8_t i = 0; i < pattern; ++i)
        repeated[i] = bytes.take<Char>();
    for (size_t i = 0; i < length; ++i)
        out[i] = repeated[i % pattern] ? repeated[i % pattern] : Char('a');
    out[length] = 0;
}

const char* narrowText(std::initializer_list<const char*> known) {
    const uint8_t choice = bytes.take<uint8_t>();
    if (choice == 0)
        return nullptr;
    if (choice <= known.size())
        return known.begin()[choice - 1];
    char* out = narrow[textTurn++ % 4];
    fillText(out, textLength());
    return out;
}

const char16_t* wideText(std::initializer_list<const char16_t*> known) {
    const uint8_t choice = bytes.take<uint8_t>();
    if (choice == 0)
        return nullptr;
    if (choice <= known.size())
        return known.begin()[choice - 1];
    char16_t* out = wide[textTurn++ % 4];
    fillText(out, textLength());
    return out;
}

// Handles the section gave out, in this input and earlier ones (their objects may be gone), and made-up
// ones.
OBJECT_HANDLE kept[8];
int garbage;

OBJECT_HANDLE handle() {
    const uint8_t choice = bytes.take<uint8_t>() % 12;
    if (choice < 8)
        return kept[choice];
    if (choice == 8)
        return nullptr;
    if (choice == 9)
        return &garbage;
    if (choice == 10)
        return reinterpret_cast<OBJECT_HANDLE>(uintptr_t(bytes.take<uint8_t>()));
    return reinterpret_cast<OBJECT_HANDLE>(reinterpret_cast<uintptr_t>(kept[0]) + 8);
}

// Where a handle goes takes a byte whether or not there is one, so an input reads the same either way.
void keep(OBJECT_HANDLE handle) {
    const uint8_t slot = bytes.take<uint8_t>() % 8;
    if (handle)
        kept[slot] = handle;
}

// An alias the section read back, whatever the host may make of it.
char alias[kTextBytes + 1];

const char* aliasText() {
    const uint8_t choice = bytes.take<uint8_t>() % 4;
    if (choice == 0)
        return alias;
    if (choice == 1)
        return "[Object]\r\nframe=0,9\r\n[Object.0]\r\n_name=図形\r\n";
    return narrowText({nullptr, "", "[Object]"});
}

const char16_t* effectName() {
    return wideText({u"図形", u"図形:1", u"図形:-1", u"図形:-9223372036854775808",
                     u"図形:9223372036854775807", u"標準描画", u"標準描画: 1x", u":", u"\xD800"});
}

const char16_t* itemName() {
    return wideText({u"X", u"Y", u"サイズ", u"図形の種類", u"色", u"\xDC00"});
}

void runSection(EDIT_SECTION* edit) {
    // How many calls comes first, so that what follows is left for the next phase.
    for (int call = bytes.take<uint8_t>() % 64; call > 0 && bytes.size; --call) {
        switch (bytes.take<uint8_t>() % 13) {
        case 0: {
            const char* text = aliasText();
            const int32_t layer = number(), frame = number();
            keep(edit->create_object_from_alias(text, layer, frame, number()));
            break;
        }
        case 1: {
            const int32_t layer = number();
            keep(edit->find_object(layer, number()));
            break;
        }
        case 2:
            edit->deprecated_get_object_frame_info(handle());
            break;
        case 3:
            edit->get_object_layer_frame(handle());
            break;
        case 4:
            if (const char* text = edit->get_object_alias(handle())) {
                std::strncpy(alias, text, kTextBytes);
                alias[kTextBytes] = 0;
            }
            break;
        case 5: {
            const OBJECT_HANDLE object = handle();
            const char16_t* effect = effectName();
            edit->get_object_item_value(object, effect, itemName());
            break;
        }
        case 6: {
            const OBJECT_HANDLE object = handle();
            const char16_t* effect = effectName();
            const char16_t* item = itemName();
            edit->set_object_item_value(object, effect, item,
                                        narrowText({"0", "12.5", "-1e308", "nan", ","}));
            break;
        }
        case 7: {
            const OBJECT_HANDLE object = handle();
            const int32_t layer = number();
            edit->move_object(object, layer, number());
            break;
        }
        case 8:
            edit->delete_object(handle());
            break;
        case 9:
            keep(edit->get_focus_object());
            break;
        case 10:
            edit->set_focus_object(handle());
            break;
        case 11:
            edit->output_log(wideText({u"", u"%s%n", u"\xD800"}));
            break;
        default:
            // The block is the host's, for reading.
            if (edit->info->width < 0 || edit->info->frame_max < 0)
                FuzzSupport::fail("a section's info out of range", std::to_string(edit->info->frame_max));
        }
    }
}

const char* keyText() {
    return narrowText({"key", "", "=", "a=b", "\r", "\n", ";x", "[x", "plugin.name", " key", "key "});
}

const char* valueText() {
    return narrowText({"value", "", "=", "\r", "\n", ";", "[x]", " "});
}

// Binary data of edge sizes, or null.
uint8_t binary[8192];

int32_t binarySize() {
    static constexpr int32_t kSizes[] = {0, 1, 4096, 4097, -1, INT32_MIN, INT32_MAX};
    const uint8_t choice = bytes.take<uint8_t>();
    return choice < std::size(kSizes) ? kSizes[choice] : int32_t(bytes.take<uint16_t>() % sizeof binary);
}

void* binaryData() {
    return bytes.take<uint8_t>() % 8 == 0 ? nullptr : binary;
}

void runProject(PROJECT_FILE* project, bool saving) {
    for (int call = bytes.take<uint8_t>() % 64; call > 0 && bytes.size; --call) {
        switch (bytes.take<uint8_t>() % (saving ? 6 : 2)) {
        case 0:
            project->get_param_string(keyText());
            break;
        case 1: {
            const char* key = keyText();
            void* data = binaryData();
            project->get_param_binary(key, data, binarySize());
            break;
        }
        case 2: {
            const char* key = keyText();
            project->set_param_string(key, valueText());
            break;
        }
        case 3: {
            const char* key = keyText();
            void* data = binaryData();
            project->set_param_binary(key, data, binarySize());
            break;
        }
        case 4:
            project->clear_params();
            break;
        default:
            project->set_param_string(nullptr, nullptr);
        }
    }
}

void saveHook(PROJECT_FILE* project) {
    runProject(project, true);
}

// Loading only reads: what it finds must be what was saved.
void loadHook(PROJECT_FILE* project) {
    runProject(project, false);
}

using Placement = std::tuple<int32_t, int32_t, int32_t, size_t>;

std::vector<Placement> placements(Edit::Scene& scene) {
    std::vector<Placement> found;
    for (const auto& [index, slot] : scene.layerSlots()) {
        for (const Edit::ObjectHandle& object : slot->objects)
            found.emplace_back(object->layer, object->start, object->end, object->effects.size());
    }
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Services services;
    bytes = {data, size};
    Edit::EditService& edit = services.edit;
    *services.loadHook = nullptr;
    *services.saveHook = nullptr;
    edit.clearProject();
    Edit::Scene& scene = *edit.currentScene();
    Edit::LayerObjectManager::createObject(scene, u"図形", 0, 0, 9);
    Edit::LayerObjectManager::createObject(scene, u"図形", 0, 20, 29);
    Edit::LayerObjectManager::createObject(scene, u"図形", 2, 5, 5);
    scene.updateLayerObjects();

    for (int section = bytes.take<uint8_t>() % 3; section > 0 && bytes.size; --section) {
        FuzzSupport::attempt([] { Plugin::CommonPluginService::instance()->callEditSection(runSection); });
        FuzzSupport::checkScene(*edit.currentScene());
    }

    *services.saveHook = saveHook;
    const std::u16string path = System::toWideString(FuzzSupport::folders().data("general.zep2").string());
    edit.saveProject(path, true);
    *services.saveHook = nullptr;
    const auto stored = edit.project.pluginSettings;
    const std::vector<Placement> before = placements(*edit.currentScene());

    *services.loadHook = loadHook;
    edit.project.pluginSettings.clear();
    edit.loadProject(path, false, true);
    *services.loadHook = nullptr;
    // A map left empty writes no section.
    auto expected = stored;
    std::erase_if(expected, [](const auto& entry) { return entry.second.empty(); });
    if (edit.project.pluginSettings != expected)
        FuzzSupport::fail("plug-in data read back differs", FuzzSupport::readData("general.zep2"));
    if (placements(*edit.currentScene()) != before)
        FuzzSupport::fail("objects read back differ", FuzzSupport::readData("general.zep2"));
    return 0;
}
