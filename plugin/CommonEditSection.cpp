// The callbacks of EDIT_SECTION and PROJECT_FILE. Each runs inside the plug-in's frames: an error leaves
// by the guard's jump, and a call outside its section or handler, or from another thread than the one that
// runs it, does nothing but a WARN line before it reads anything the plug-in passed.
#include "core/FileName.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/Text.h"
#include "effect/EffectBase.h"
#include "effect/EffectItem.h"
#include "plugin/CommonPluginService.h"
#include "plugin/PluginText.h"
#include "timeline/AliasFile.h"
#include "timeline/CommandSupport.h"
#include "timeline/EditService.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/Object.h"
#include "timeline/Scene.h"
#include "timeline/UndoItems.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

namespace Plugin {

namespace {

using Section = CommonPluginService::Section;

// Wraps every table callback here. The body's result becomes the C function's result, so bodies
// that mix nullptr with a handle or text must spell out their return type or deduction fails. The
// handler given to runCallback logs the exception under the callback's own place name. Since this
// is noexcept, an exception that got past runCallback would terminate the process.
template <class F> auto hostCall(const char* place, F&& body) noexcept {
    return Platform::Module::runCallback(body, [place](const std::exception_ptr& error) {
        System::Log::warn(place, "%s", Event::exceptionText(error).c_str());
    });
}

// The open section, or null with a WARN line when the callback came outside one.
Section* openSection(const char* place) {
    // A service that does not exist is treated like a closed section, so callers have a single
    // null to test. A non-null result also proves that the service exists, which handleOf and
    // objectOf rely on.
    auto* service = CommonPluginService::instance();
    Section* section = service ? service->section() : nullptr;
    if (!section) {
        System::Log::warn(place, "called outside an edit section");
    }
    return section;
}

Edit::Scene& sceneOf(Section& section) {
    return *section.scope->scene;
}

// Dereferences the service without a test, so it may be called only after openSection has returned
// a section. The same holds for objectOf.
void* handleOf(const Edit::ObjectHandle& object) {
    return CommonPluginService::instance()->handleOf(object);
}

// The handle's object in the section's scene, or null.
Edit::ObjectHandle objectOf(Section& section, OBJECT_HANDLE handle) {
    return CommonPluginService::instance()->objectOf(handle, sceneOf(section));
}

// Whether the target was touched before in this section; marks it touched.
bool touchedBefore(Section& section, const void* target) {
    // Effects and objects share this one list and are told apart by address alone. The first
    // change to a target in a section adds an undo item; later changes to it in the same section
    // add none.
    if (std::find(section.touched.begin(), section.touched.end(), target) != section.touched.end()) {
        return true;
    }
    section.touched.push_back(target);
    return false;
}

// Asked for only after a callback's checks have passed, or after the new object has loaded, so a
// refused call never reaches joinRecord.
Undo::UndoService& recorder(Section& section) {
    return Edit::CommandSupport::joinRecord(*section.scope);
}

// "name" or "name:index": the index after the last ":" when it reads as a decimal number.
std::pair<std::u16string, long> effectKey(const std::u16string& text) {
    // Searching from the end keeps earlier colons in the name: "a:b:2" gives "a:b" and 2.
    const std::size_t colon = text.rfind(u':');
    if (colon == std::u16string::npos) {
        return {text, 0};
    }
    // strtol takes narrow characters, hence the conversion.
    const std::string digits = System::toUtf8String(text.substr(colon + 1));
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so a value left by an earlier call would
    // make a good index look bad.
    errno = 0;
    const long index = std::strtol(digits.c_str(), &end, 10);
    // With no digits after the colon, or a number too large for long, the colon counts as part of
    // the name: "Blur:x" stays whole with index 0. Text after the digits is ignored, so "Blur:2x"
    // gives "Blur" and 2.
    if (end == digits.c_str() || errno != 0) {
        return {text, 0};
    }
    // The index may be negative here; findItem refuses it.
    return {text.substr(0, colon), index};
}

// Holds the effect as well as the item: the shared pointer keeps the effect alive while the raw
// item pointer is in use, and setItemValue needs the effect for its undo item. A null item means
// nothing was found.
struct ItemMatch {
    std::shared_ptr<Effect::EffectBase> effect;
    Effect::EffectItem* item = nullptr;
};

// Resolves a plug-in's effect and item names to one item. The index counts, from 0, the effects of
// that name that also have the item. With effects Blur, Glow, Blur, the key "Blur:1" passes the
// first Blur, lowering the index to 0, and returns the item of the second.
ItemMatch findItem(const Edit::Object& object, const char16_t* effect, const char16_t* item,
                   const char* place) {
    if (!effect || !item) {
        return {};
    }
    auto [name, index] = effectKey(copyPluginText(effect, place));
    const std::u16string itemName = copyPluginText(item, place);
    // Counting down from a negative index never reaches the match, and from the lowest one it would wrap.
    if (index < 0) {
        return {};
    }
    for (const auto& candidate : object.effects) {
        if (name != candidate->name()) {
            continue;
        }
        for (Effect::EffectItem* each : candidate->items()) {
            if (each->name() != itemName) {
                continue;
            }
            // Compares before lowering, so index 0 takes the first match.
            if (index-- == 0) {
                return {candidate, each};
            }
            // An effect counts once at most, even if a later item of it has the same name.
            break;
        }
    }
    return {};
}

// The returned pointer refers to the section's single text buffer. The next object alias or item
// value fetched in the section replaces it, so a plug-in must copy the first text before asking
// for another.
const char* keepText(Section& section, std::string text) {
    section.text = std::move(text);
    return section.text.c_str();
}

// Loads an object from alias text and places it on the timeline. Failures that are standard
// exceptions are caught inside the body, so they are logged with their reason and the plug-in gets
// null.
OBJECT_HANDLE createObjectFromAlias(const char* alias, int32_t layer, int32_t frame, int32_t length) {
    constexpr const char* place = "Plugin::CommonEditSection::create_object_from_alias";
    return hostCall(place, [&]() -> OBJECT_HANDLE {
        Section* section = openSection(place);
        if (!section) {
            return nullptr;
        }
        Edit::Scene& scene = sceneOf(*section);
        try {
            const std::optional<std::string> text = copyPluginData(alias, place);
            if (!text) {
                // Thrown rather than returned so that absent text ends in the same warning as text
                // that fails to load.
                throw std::runtime_error("no alias");
            }
            System::IniFile file;
            file.loadMemory(text->c_str());
            // At least 1, because the default length below divides by it.
            const int64_t zoom = std::max(scene.zoom.value, 1);
            // The end frame is inclusive: frame 100 with length 30 ends at 129. A length below 1
            // asks for a default that shrinks as the zoom value grows: at zoom 10000 it adds 80,
            // so frame 100 ends at 180. The sums are made in 64 bits so that a large frame cannot
            // overflow before saturate gets the value.
            const int64_t end = length < 1 ? int64_t(frame) + 800000 / zoom : int64_t(frame) + length - 1;
            Edit::ObjectHandle object = Edit::LayerObjectManager::loadObjectAliasFile(
                scene, file, layer, frame, Edit::LayerObjectManager::saturate(end), false);
            // The undo entry needs the created object, so it is added after loading; a failed load
            // adds none.
            recorder(*section).addCreate(object);
            scene.updateLayerObjects();
            section->scope->notifyObject = true;
            section->scope->refreshTimeSetting = true;
            return handleOf(object);
        } catch (const std::exception& failure) {
            System::Log::warn(place, "load object alias failed (%s)", failure.what());
            return nullptr;
        }
    });
}

// Returns the first object in the layer's list that ends at or after the frame. It need not cover
// the frame: with one object at 50 to 80, frame 10 finds it too, and frame 81 finds nothing.
OBJECT_HANDLE findObject(int32_t layer, int32_t frame) {
    constexpr const char* place = "Plugin::CommonEditSection::find_object";
    return hostCall(place, [&]() -> OBJECT_HANDLE {
        Section* section = openSection(place);
        if (!section) {
            return nullptr;
        }
        const Edit::Scene& scene = sceneOf(*section);
        if (layer < 0 || layer >= scene.layerCount()) {
            return nullptr;
        }
        for (const Edit::ObjectHandle& object : scene.getLayer(layer).objects) {
            // Objects with a negative layer are passed over, as in the overlap test of moveObject.
            if (object->layer >= 0 && object->end >= frame) {
                return handleOf(object);
            }
        }
        return nullptr;
    });
}

// Shared by both frame queries. Failure is marked by layer -1 and start -1, but the end is 0, so
// callers must test the layer and not the end.
OBJECT_LAYER_FRAME layerFrameOf(OBJECT_HANDLE handle, const char* place) {
    Section* section = openSection(place);
    if (!section) {
        return {-1, -1, 0};
    }
    const Edit::ObjectHandle object = objectOf(*section, handle);
    if (!object) {
        System::Log::warn(place, "invalid object handle");
        return {-1, -1, 0};
    }
    return {object->layer, object->start, object->end};
}

OBJECT_FRAME_INFO frameInfo(OBJECT_HANDLE handle) {
    constexpr const char* place = "Plugin::CommonEditSection::deprecated_get_object_frame_info";
    return hostCall(place, [&]() -> OBJECT_FRAME_INFO {
        const OBJECT_LAYER_FRAME found = layerFrameOf(handle, place);
        // The failed lookup's end of 0 is turned into -1, so this older result has -1 in both
        // fields.
        return {found.start, found.layer < 0 ? -1 : found.end};
    });
}

OBJECT_LAYER_FRAME layerFrame(OBJECT_HANDLE handle) {
    constexpr const char* place = "Plugin::CommonEditSection::get_object_layer_frame";
    return hostCall(place, [&] { return layerFrameOf(handle, place); });
}

// The object alias in the host's text buffer, written through %AppData%/alias.tmp.
const char* objectAlias(OBJECT_HANDLE handle) {
    constexpr const char* place = "Plugin::CommonEditSection::get_object_alias";
    return hostCall(place, [&]() -> const char* {
        Section* section = openSection(place);
        // A missing section gives a null object too, so the one test below covers both cases. The
        // other object callbacks use the same form.
        const Edit::ObjectHandle object = section ? objectOf(*section, handle) : nullptr;
        if (!object) {
            return nullptr;
        }
        const std::u16string path = System::FileName::expandToString(u"%AppData%/alias.tmp");
        const std::string file = System::toUtf8String(path);
        struct Remove {
            const std::string& file;
            // Declared before the save, so the temporary file is removed on every ordinary return,
            // also when saving fails halfway. The stream below is declared later and is therefore
            // closed first.
            ~Remove() { std::remove(file.c_str()); }
        } remove{file};
        try {
            Edit::AliasFile::saveObjectAlias(path, *object, true);
        } catch (const std::exception& failure) {
            System::Log::warn(place, "%s", failure.what());
            return nullptr;
        }
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            return nullptr;
        }
        // Copies the whole file into the section's buffer before the file is removed.
        return keepText(*section, std::string(std::istreambuf_iterator<char>(in), {}));
    });
}

const char* itemValue(OBJECT_HANDLE handle, const char16_t* effect, const char16_t* item) {
    constexpr const char* place = "Plugin::CommonEditSection::get_object_item_value";
    return hostCall(place, [&]() -> const char* {
        Section* section = openSection(place);
        const Edit::ObjectHandle object = section ? objectOf(*section, handle) : nullptr;
        if (!object) {
            return nullptr;
        }
        const ItemMatch match = findItem(*object, effect, item, place);
        return match.item ? keepText(*section, match.item->toString()) : nullptr;
    });
}

bool setItemValue(OBJECT_HANDLE handle, const char16_t* effect, const char16_t* item, const char* value) {
    constexpr const char* place = "Plugin::CommonEditSection::set_object_item_value";
    return hostCall(place, [&] {
        Section* section = openSection(place);
        const Edit::ObjectHandle object = section ? objectOf(*section, handle) : nullptr;
        // Stays empty when the section, the object or the value is missing, so a single test
        // refuses all three.
        const std::optional<std::string> text = object ? copyPluginData(value, place) : std::nullopt;
        if (!text) {
            return false;
        }
        const ItemMatch match = findItem(*object, effect, item, place);
        if (!match.item) {
            return false;
        }
        // The scope is marked only once the item is found, so a refused call requests no refresh.
        Edit::UpdateSection& scope = *section->scope;
        scope.object = object;
        scope.notifyObject = true;
        scope.refreshSetting = true;
        scope.refreshTimeSetting = true;
        scope.refreshColorSetting = true;
        // Keyed on the effect and not on the item: setting three items of one effect in a section
        // adds one undo item. It must be added before fromString changes the value.
        if (!touchedBefore(*section, match.effect.get())) {
            recorder(*section).add<Effect::EffectUndoUpdate>(match.effect);
        }
        match.item->fromString(text->c_str());
        return true;
    });
}

// Moves an object to a layer and start frame, keeping its length. Everything that can refuse the
// move is tested before the scope, the undo record or the object is touched, so false means that
// nothing changed.
bool moveObject(OBJECT_HANDLE handle, int32_t layer, int32_t frame) {
    constexpr const char* place = "Plugin::CommonEditSection::move_object";
    return hostCall(place, [&] {
        Section* section = openSection(place);
        const Edit::ObjectHandle object = section ? objectOf(*section, handle) : nullptr;
        if (!object || layer < 0 || frame < 0 || layer > Edit::LayerObjectManager::kMaxLayer) {
            return false;
        }
        // In 64 bits: a far frame must not wrap round into a free range.
        const int64_t end = int64_t(frame) + (int64_t(object->end) - object->start);
        // The end is stored as a 32-bit value below, so this test is what makes that cast
        // lossless.
        if (end > INT32_MAX) {
            return false;
        }
        Edit::Scene& scene = sceneOf(*section);
        // A layer past the current count has no objects to collide with, so the search is skipped
        // and must not index it.
        if (layer < scene.layerCount()) {
            for (const Edit::ObjectHandle& other : scene.getLayer(layer).objects) {
                // Both ends are inclusive: a move to 100 to 129 is blocked by an object starting
                // at 129 but not by one starting at 130. The moved object is left out, so it can
                // shift by less than its own length.
                if (other != object && other->layer >= 0 && other->start <= end && other->end >= frame) {
                    return false;
                }
            }
        }
        Edit::UpdateSection& scope = *section->scope;
        scope.object = object;
        scope.notifyObject = true;
        scope.resetSectionGauge = true;
        scope.refreshTimeSetting = true;
        // The undo item is added before the layer and frames change, and only for the section's
        // first move of this object.
        if (!touchedBefore(*section, object.get())) {
            recorder(*section).add<Edit::ObjectUndoUpdate>(object);
        }
        if (layer != object->layer) {
            Edit::LayerObjectManager::moveObjectToLayer(scene, object, layer);
        }
        object->start = frame;
        object->end = static_cast<int32_t>(end);
        Edit::LayerObjectManager::markChanged(scene, *object);
        // Comes last, after the layer and both frames have their new values.
        scene.updateLayerObjects();
        return true;
    });
}

void deleteObject(OBJECT_HANDLE handle) {
    constexpr const char* place = "Plugin::CommonEditSection::delete_object";
    hostCall(place, [&] {
        Section* section = openSection(place);
        const Edit::ObjectHandle object = section ? objectOf(*section, handle) : nullptr;
        if (!object) {
            return;
        }
        Edit::Scene& scene = sceneOf(*section);
        // The recorder is handed over with the object, so the deletion and its undo entry are made
        // in one step.
        Edit::CommandSupport::deleteRecorded(recorder(*section), scene, object);
        section->scope->notifyObject = true;
        section->scope->refreshTimeSetting = true;
        scene.updateLayerObjects();
    });
}

OBJECT_HANDLE focusObject() {
    constexpr const char* place = "Plugin::CommonEditSection::get_focus_object";
    return hostCall(place, [&]() -> OBJECT_HANDLE {
        Section* section = openSection(place);
        return section ? handleOf(sceneOf(*section).focusObject) : nullptr;
    });
}

void setFocusObject(OBJECT_HANDLE handle) {
    constexpr const char* place = "Plugin::CommonEditSection::set_focus_object";
    hostCall(place, [&] {
        Section* section = openSection(place);
        const Edit::ObjectHandle object = section ? objectOf(*section, handle) : nullptr;
        // A handle that resolves to no object changes nothing, so this call cannot clear the
        // focus. Setting the current focus again sends no notification.
        if (!object || object == sceneOf(*section).focusObject) {
            return;
        }
        // The scope holds the edit lock exclusively, so render threads cannot be reading it.
        sceneOf(*section).focusObject = object;
        section->scope->notifyFocus = true;
    });
}

void outputLog(const char16_t* text) {
    constexpr const char* place = "Plugin::CommonEditSection::output_log";
    hostCall(place, [&] {
        Section* section = openSection(place);
        if (!section || !text) {
            return;
        }
        // The text is passed as an argument to "%s", so percent signs written by the plug-in are
        // not read as format codes.
        System::Log::plugin(section->pluginName, u"%s", copyPluginText(text, place).c_str());
    });
}

// The running handler's plug-in name, or none with a WARN line outside a handler or on another thread.
std::optional<std::string> handlerKey(const char* place) {
    auto* service = CommonPluginService::instance();
    std::optional<std::string> key = service ? service->projectKey() : std::nullopt;
    // Testing the edit service here is what lets projectMap and clearParams dereference it once
    // they have a name.
    if (!key || !Edit::EditService::instance()) {
        System::Log::warn(place, "called outside a project handler");
        return std::nullopt;
    }
    return key;
}

// Project data: the running handler's map, looked up by its plug-in's name.
std::map<std::string, std::string>* projectMap(const char* place, bool create) {
    const std::optional<std::string> name = handlerKey(place);
    if (!name) {
        return nullptr;
    }
    // Null means either no running handler, which has been logged, or, when not creating, a
    // plug-in without data, which has not.
    auto& settings = Edit::EditService::instance()->project.pluginSettings;
    const std::string& key = *name;
    // Reading must not leave an empty map behind for a plug-in that never stored anything.
    if (!create) {
        const auto found = settings.find(key);
        return found == settings.end() ? nullptr : &found->second;
    }
    return &settings[key];
}

bool hasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Keys and values must read back as the one line they were written as; "plugin.name" is the section's
// own line, which names the plug-in and is never read back as its data.
bool validKey(std::string_view text) {
    // The emptiness test has to come first because text[0] is read below. An "=" in a key would
    // move the split between key and value; values may contain it, since storeParam tests them
    // only for line breaks.
    return !text.empty() && !hasLineBreak(text) && text.find('=') == std::string_view::npos &&
           text[0] != ';' && text[0] != '[' && text != "plugin.name";
}

// Reading and storing both take their keys through here, so the same length limit applies both
// ways.
std::optional<std::string> keyOf(const char* key, const char* place) {
    return copyPluginData(key, place, kMaxPluginText);
}

const char* getParamString(const char* key) {
    constexpr const char* place = "Plugin::CommonPlugin::getParamString";
    return hostCall(place, [&]() -> const char* {
        auto* map = projectMap(place, false);
        const std::optional<std::string> text = map ? keyOf(key, place) : std::nullopt;
        if (!text) {
            return nullptr;
        }
        const auto found = map->find(*text);
        // Points into the stored map entry, not a copy: the text is valid only until that key is
        // set again or the plug-in's data is cleared.
        return found == map->end() ? nullptr : found->second.c_str();
    });
}

// The common end of both setters. The key and value are checked before projectMap may create the
// map, so a refused call leaves no empty entry.
void storeParam(const char* place, const char* key, std::string value) {
    if (!handlerKey(place)) {
        return;
    }
    const std::optional<std::string> text = keyOf(key, place);
    if (!text || !validKey(*text) || hasLineBreak(value)) {
        System::Log::warn(place, "invalid project data key or value");
        return;
    }
    if (auto* map = projectMap(place, true)) {
        (*map)[*text] = std::move(value);
    }
}

void setParamString(const char* key, const char* value) {
    constexpr const char* place = "Plugin::CommonPlugin::setParamString";
    hostCall(place, [&] {
        if (!handlerKey(place)) {
            return;
        }
        std::optional<std::string> text = copyPluginData(value, place);
        if (!text) {
            System::Log::warn(place, "invalid project data key or value");
            return;
        }
        storeParam(place, key, std::move(*text));
    });
}

// Returns 0 to 15 for a digit of either case, or -1 for other characters.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Decodes a value stored as hex text. The size must match exactly: 3 bytes need 6 characters, and
// a longer or shorter value gives false instead of a partial copy. Size 0 succeeds only for a key
// stored with an empty value.
bool getParamBinary(const char* key, void* data, int32_t size) {
    constexpr const char* place = "Plugin::CommonPlugin::getParamBinary";
    return hostCall(place, [&] {
        // Also keeps a negative size out of the unsigned conversions below, where it would become
        // huge.
        if (size < 0 || (size > 0 && !data)) {
            System::Log::warn(place, "invalid binary buffer");
            return false;
        }
        const char* text = getParamString(key);
        if (!text || std::string_view(text).size() != 2 * std::size_t(size)) {
            return false;
        }
        // Decoded into a buffer of its own, so a bad digit halfway leaves the plug-in's memory
        // unchanged.
        std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const int high = hexDigit(text[2 * i]);
            if (high < 0) {
                return false;
            }
            const int low = hexDigit(text[2 * i + 1]);
            // A bad second digit does not refuse the value as a bad first one does; the first
            // digit alone becomes the byte. "a5" gives 165, while "7g" gives 7.
            bytes[i] = static_cast<uint8_t>(low < 0 ? high : high * 16 + low);
        }
        std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(data));
        return true;
    });
}

void setParamBinary(const char* key, const void* data, int32_t size) {
    constexpr const char* place = "Plugin::CommonPlugin::setParamBinary";
    hostCall(place, [&] {
        // Above 4096 bytes the call raises an error through hostCall, unlike the other bad
        // arguments, which only log a warning and return. At the limit the stored text is 8192
        // characters.
        if (size > 4096) {
            throw System::Error::withNote(place, "invalid binary size");
        }
        if (size < 0 || (size > 0 && !data)) {
            System::Log::warn(place, "invalid binary buffer");
            return;
        }
        if (!handlerKey(place)) {
            return;
        }
        static constexpr char Digits[] = "0123456789abcdef";
        std::string text;
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (int32_t i = 0; i < size; ++i) {
            // High half first, the order getParamBinary reads: byte 165 is written as "a5".
            text += Digits[bytes[i] >> 4];
            text += Digits[bytes[i] & 15];
        }
        storeParam(place, key, std::move(text));
    });
}

void clearParams() {
    constexpr const char* place = "Plugin::CommonPlugin::clearParams";
    hostCall(place, [&] {
        if (const std::optional<std::string> key = handlerKey(place)) {
            // Removes the plug-in's whole map, so texts returned earlier by getParamString are no
            // longer valid.
            Edit::EditService::instance()->project.pluginSettings.erase(*key);
        }
    });
}

} // namespace

namespace {

// Written by the service at the start of every section, on the UI thread.
EDIT_INFO editInfo{};
// Constant: the loader makes them read-only once it has placed their addresses.
const EDIT_SECTION editSection{&editInfo,  createObjectFromAlias, findObject,  frameInfo,
                               layerFrame, objectAlias,           itemValue,   setItemValue,
                               moveObject, deleteObject,          focusObject, setFocusObject,
                               outputLog};
// Filled by position, so the order must follow the members of PROJECT_FILE.
const PROJECT_FILE projectFile{getParamString, setParamString, getParamBinary, setParamBinary, clearParams};

} // namespace

// The cast only gives the pointer type that the interface takes. The table itself is constant, so
// nothing may write through the result; the same goes for projectFileTable.
EDIT_SECTION* editSectionTable() {
    return const_cast<EDIT_SECTION*>(&editSection);
}

PROJECT_FILE* projectFileTable() {
    return const_cast<PROJECT_FILE*>(&projectFile);
}

} // namespace Plugin
