/*
 * Imports an older object file as a new scene. importSboScene opens the update scope and creates
 * the scene, loadSceneFromSbo reads the header and then walks the numbered object sections, and
 * each object loads its own effect sections. A chained object is first loaded like the others and
 * then melted into the one before it, so the layers are laid out only once the walk has ended. A
 * broken object costs only itself, while a broken header costs the whole scene.
 */
#include "timeline/ProjectConvert.h"

#include "core/Error.h"
#include "core/FileName.h"
#include "core/Log.h"
#include "core/Provider.h"
#include "core/Text.h"
#include "effect/EffectSection.h"
#include "effect/EffectService.h"
#include "effect/FrameworkHost.h"
#include "media/ResourceBuffer.h"
#include "timeline/EditService.h"
#include "timeline/EditTargets.h"
#include "timeline/EffectManager.h"
#include "timeline/GroupNumberTable.h"
#include "timeline/Scene.h"

#include <exception>

namespace Edit::ProjectConvert {
namespace {

constexpr const char* kObjectPlace = "Edit::LayerObjectManager::loadObjectSboFile";
constexpr const char* kEffectPlace = "Edit::Object::loadEffectSboFile";

// Without a registered dialog service the message is dropped and the import goes on.
void postError(const char16_t* text) {
    if (EditDialogs* dialogs = System::findService<EditDialogs>())
        dialogs->postError(text);
}

int32_t readPositive(const System::IniFile::SectionRef& section, std::string_view key) {
    const int32_t value = section.getValue(key).toInt();
    if (value <= 0)
        throw System::Error::withNoteFormat("Edit::Scene::loadSboHeader", "invalid scene setting.", u"%s",
                                            section.getErrorNote(key).c_str());
    return value;
}

// A side of the scene's frame: at most as large as a picture can be.
int32_t readSide(const System::IniFile::SectionRef& section, std::string_view key) {
    const int32_t value = readPositive(section, key);
    if (value > int32_t(Media::ResourceBuffer::maxSize))
        throw System::Error::withNoteFormat("Edit::Scene::loadSboHeader", "invalid scene setting.", u"%s",
                                            section.getErrorNote(key).c_str());
    return value;
}

// For these three kinds "_name" holds only the kind; convertEffectName finds the script that was
// meant through other keys.
bool isScriptKind(std::u16string_view name) {
    return name == u"アニメーション効果" || name == u"カスタムオブジェクト" || name == u"カメラ効果";
}

} // namespace

void loadSboHeader(Scene& scene, const System::IniFile::SectionRef& header, const std::u16string& title) {
    // Every value is read before any is stored.
    const int32_t width = readSide(header, "width");
    const int32_t height = readSide(header, "height");
    const int32_t rate = readPositive(header, "rate");
    const int32_t scale = readPositive(header, "scale");
    // A missing audio rate reads as 48000, but one that is present and not positive fails like the
    // other settings.
    const int32_t audioRate =
        header.findValue("audio_rate").empty() ? 48000 : readPositive(header, "audio_rate");
    scene.setName(title); // empty keeps the default name
    scene.width = width;
    scene.height = height;
    scene.videoRate = rate;
    scene.videoScale = scale;
    scene.audioRate = audioRate;
}

std::u16string convertEffectName(const System::IniFile::SectionRef& section) {
    const std::u16string name = section.getValue("_name").toString();
    if (!isScriptKind(name))
        return name;
    // A script given by name wins, and "type" is read only when that name is empty.
    std::u16string script = section.findValue("name").toStringOr(u"");
    if (!script.empty())
        return script;
    const std::string type = std::to_string(section.getValue("type").toInt());
    const System::IniFile* options = Effect::effectOptions();
    if (!options)
        return {};
    // Each script kind has its own table with the type number as key: カメラ効果 with type 2 reads key
    // "2" of the section "OldScript.カメラ効果". Without the options, the table or the key the result
    // is an empty name, which goes on to the effect lookup as it is.
    const auto table = options->sections().find("OldScript." + System::toUtf8String(name));
    if (table == options->sections().end())
        return {};
    const auto found = table->second.find(std::string_view(type));
    return found == table->second.end() ? std::u16string() : System::toWideString(found->second.text);
}

void loadEffectSboFile(Object& object, const System::IniFile& file, const std::string& sectionName) {
    const System::IniFile::SectionRef section = file.findSection(sectionName);
    object.camera = section.findValue("camera").toIntOr(1) != 0;
    const bool overlay = section.findValue("overlay").toIntOr(0) != 0;
    const Effect::EffectService* service =
        object.effectService ? object.effectService : Effect::EffectService::instance();
    if (!service)
        throw System::Error::withNote(kEffectPlace, "singleton instance not created.");
    // Effects stand in numbered subsections, and the first empty one ends the list. An object
    // without a first effect is refused, so no object is left with an empty effect list.
    for (int32_t e = 0;; ++e) {
        const System::IniFile::SectionRef effectSection = file.findSection(sectionName, e);
        if (effectSection.section->empty()) {
            if (e == 0)
                throw System::Error::withNote(kEffectPlace, "no effect defined.", sectionName.c_str());
            return;
        }
        Effect::EffectDefine& define = service->findEffectByOldName(convertEffectName(effectSection));
        // A filter object is imported only with the overlay mark; camera light filters always are.
        if (e == 0 && !overlay && define.getType() == Effect::kKindFilter && define.getMediaType() != 4)
            throw System::Error::withNote(kEffectPlace, "filter object not support", sectionName.c_str());
        EffectManager::EffectHandle* effect = EffectManager::setEffectByDefine(object, define);
        Effect::loadSboSectionParameter(**effect, effectSection);
        // The argument is the number of sections, one more than the points between start and end.
        // Resizing comes after the parameters are read, so the value counts follow the object and
        // not what the file held.
        EffectManager::resizeItemValues(**effect, object.sectionPointCount() + 1);
    }
}

ObjectHandle loadObjectSboFile(Scene& scene, const System::IniFile& file, const std::string& sectionName,
                               GroupNumberTable& groups, LayerObjectManager::Occupancy& taken) {
    const System::IniFile::SectionRef section = file.findSection(sectionName);
    // Widened before the subtraction, so that the smallest 32-bit number cannot overflow. A file's
    // layer 1 with frames 1 to 30 becomes layer 0 with frames 0 to 29.
    const int64_t layer = int64_t(section.getValue("layer").toInt()) - 1;
    const int64_t start = int64_t(section.getValue("start").toInt()) - 1;
    const int64_t end = int64_t(section.getValue("end").toInt()) - 1;
    // Frames and layers counted from 1: a 0 or a negative number names nothing a scene can hold.
    if (start < 0 || start > end)
        throw System::Error::withNote(kObjectPlace, "invalid frame number list.", sectionName.c_str());
    if (layer < 0 || layer > LayerObjectManager::kMaxLayer)
        throw System::Error::withNote(kObjectPlace, "invalid layer number.", sectionName.c_str());
    const auto l = static_cast<int32_t>(layer);
    const auto s = static_cast<int32_t>(start);
    const auto t = static_cast<int32_t>(end);
    if (taken.meets(scene, l, s, t))
        throw System::Error::withNote(kObjectPlace, "object overlaps another object.", sectionName.c_str());
    const ObjectHandle object = LayerObjectManager::addObject(scene, l, s, t);
    try {
        if (const int32_t group = section.findValue("group").toIntOr(0); group != 0)
            object->setGroup(groups.groupOf(group));
        loadEffectSboFile(*object, file, sectionName);
    } catch (...) {
        // The half-loaded object leaves its layer again and gets layer -1, the mark of an object
        // outside the scene. Its range was not yet entered in `taken`, so a later object may still
        // use it.
        LayerObjectManager::removeObject(scene.getLayer(l), object);
        object->layer = -1;
        throw;
    }
    taken.take(scene, l, s, t);
    return object;
}

// With `previous` at 0 to 29 and `object` at 30 to 59, `previous` becomes 0 to 59 with a point at
// 30. Its items then hold three values, and the last one comes from the end of `object`. Effects
// are not carried over, only values for the items `previous` already has.
bool joinChain(const Object& object, Object& previous) {
    if (object.layer != previous.layer || int64_t(previous.end) + 1 != object.start)
        return false;
    // Both sets of end values must be read before `previous` is changed: lengthening it moves its
    // end, and the new point needs the values it had at the old one. This set is looked up below
    // by the items of `previous`, not by those of `object`.
    const Effect::ValueOverrides objectEnds =
        EffectManager::getSectionItemValues(object, object, object.sectionPointCount() + 1, &previous);
    const Effect::ValueOverrides previousEnds =
        EffectManager::getSectionItemValues(previous, previous, previous.sectionPointCount() + 1);
    // The end moves first, since the new point has to lie inside the range.
    previous.end = object.end;
    previous.createSection(object.start, &previousEnds);
    const auto pointCount = static_cast<size_t>(previous.sectionPointCount() + 2);
    previous.forEachNumberItem([&](Effect::EffectItemNumber& item) {
        // An item whose value count differs from the number of points holds no value of its own
        // for the end and is left alone.
        const auto found = objectEnds.find(&item);
        if (item.values.size() == pointCount && found != objectEnds.end())
            item.storeValue(found->second.value, static_cast<int32_t>(pointCount - 1));
    });
    return true;
}

void loadSceneFromSbo(Scene& scene, const std::u16string& path) {
    System::IniFile file;
    file.loadFile(path, false, true);
    const System::IniFile::SectionRef header = file.findSection("sablo");
    if (header.section->empty())
        throw System::Error::withNote("Edit::ProjectConvert::loadSceneFromSbo", "sablo section not found");
    std::u16string expanded = path;
    System::FileName::expand(expanded);
    loadSboHeader(scene, header, System::FileName::getTitle(expanded));

    GroupNumberTable groups;
    LayerObjectManager::Occupancy taken;
    bool failed = false;
    ObjectHandle previous;
    // The first empty section ends the walk, so objects after a gap in the numbering are not read.
    for (int32_t k = 0;; ++k) {
        const std::string name = std::to_string(k);
        const System::IniFile::SectionRef section = file.findSection(name);
        if (section.section->empty())
            break;
        try {
            const bool chained = section.findValue("chain").toIntOr(0) != 0;
            // When an object fails, `previous` stays the one before it. If 0 to 29 loaded and 30
            // to 59 failed, a chained object at 60 does not follow directly on 29, so joinChain
            // refuses it and it stays an object of its own.
            const ObjectHandle object = loadObjectSboFile(scene, file, name, groups, taken);
            if (chained && previous && joinChain(*object, *previous)) {
                // A run of chained objects all join the first.
                LayerSlot& slot = scene.getLayer(object->layer);
                // The joined object is only marked here; the relayout after the loop clears it
                // from the slot. Its layer is needed to find the slot and may be set to -1 only
                // afterwards.
                slot.needRemove = true;
                slot.needControlList = slot.needControlList || object->isControl;
                object->layer = -1;
            } else {
                previous = object;
            }
        } catch (const std::exception&) {
            failed = true;
        }
    }
    scene.updateLayerObjects();
    if (failed)
        postError(u"一部のオブジェクトの読み込みに失敗しました");
}

bool importSboScene(EditService& service, const std::u16string& path) {
    UpdateSection scope = service.beginUpdate();
    Project& project = service.project;
    // The scene is created under a fresh id before the file is read, so a failure can be undone by
    // deleting that id. The current scene is switched only after the load succeeded.
    const int32_t id = project.getNewSceneId();
    const SceneHandle scene = project.findOrCreateScene(id);
    try {
        loadSceneFromSbo(*scene, path);
        scope.notifyScene = true;
        scope.sceneId = id;
        // Switched inside this scope: a scope of its own would wait for the lock this one holds.
        service.setCurrentScene(scene);
        scope.scene = scene;
        System::Log::info("Edit::EditService::updateScene", u"set current scnene [%s](%d)",
                          scene->displayName().c_str(), id);
    } catch (const std::exception&) {
        project.deleteScene(id);
        postError(u"シーンの読み込みに失敗しました");
        return false;
    }
    scope.end();
    return true;
}

} // namespace Edit::ProjectConvert
