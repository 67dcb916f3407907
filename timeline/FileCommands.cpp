/*
 * Adds effects to existing objects and opens a media file as a new scene holding an object for it.
 * EditCommand::setEffect opens an update scope, records undo, lets Object::setEffectByName insert
 * the effect and has EffectManager validate the finished list before the scope ends.
 * createObjectFromFile asks for an input effect first and for scene settings second, so a file
 * that fails either check is reported before a scene is created. The event that hands the path to
 * the new effect comes last, once the object exists.
 */
#include "core/FileName.h"
#include "core/Log.h"
#include "effect/EffectService.h"
#include "effect/FrameworkHost.h"
#include "effect/MenuDefine.h"
#include "timeline/CommandSupport.h"
#include "timeline/EditCommand.h"
#include "timeline/EditService.h"
#include "timeline/EditTargets.h"
#include "timeline/EffectManager.h"
#include "timeline/ProjectTargets.h"
#include "timeline/UndoService.h"

#include <algorithm>

namespace Edit {
namespace {

// Silent when no dialog service is registered; the caller still returns false.
void postUnsupported() {
    if (auto* dialogs = System::findService<EditDialogs>())
        dialogs->postError(u"このファイルには対応していません");
}

// The file's name without its folder and its extension.
std::u16string baseName(const std::u16string& path) {
    std::u16string expanded = path;
    System::FileName::expand(expanded);
    // Both kinds of slash separate folders, and just the last extension goes: an expanded path of
    // dir/clip.v2.mp4 gives clip.v2.
    const size_t slash = expanded.find_last_of(u"/\\");
    std::u16string name = slash == std::u16string::npos ? expanded : expanded.substr(slash + 1);
    if (const size_t dot = name.rfind(u'.'); dot != std::u16string::npos)
        name.resize(dot);
    return name;
}

// The size and rates of a scene made for the file, or nothing when no reader takes it.
std::optional<SceneSettings> settingsForFile(const std::u16string& path, int32_t audioRate) {
    // These values stand where the file supplies none: an audio file without video keeps 32 x 32
    // at rate 1 over 1, and a video without sound keeps the audio rate passed in.
    SceneSettings values{baseName(path), 32, 32, 1, 1, audioRate};
    const auto* shapes = System::findService<Effect::ShapeFiles>();
    // Shapes are asked first, and an accepted one returns at 256 x 256 without consulting the
    // media formats.
    if (shapes && shapes->loadsAsSvg(path)) {
        values.width = values.height = 256;
        return values;
    }
    auto* formats = System::findService<MediaFormats>();
    const std::optional<MediaFormat> format = formats ? formats->mediaFormat(path) : std::nullopt;
    if (!format)
        return std::nullopt;
    if (format->hasVideo) {
        values.width = format->width;
        values.height = format->height;
        values.videoRate = format->videoRate;
        values.videoScale = format->videoScale;
    }
    if (format->hasAudio)
        values.audioRate = format->audioRate;
    return values;
}

} // namespace

// The returned reference points into the object's effect list, so use it before the list changes
// again. A service set on the object takes precedence over the global one; with neither, the call
// throws before the list is touched.
std::shared_ptr<Effect::EffectBase>& Object::setEffectByName(std::u16string_view name,
                                                             const Effect::EffectBase* position) {
    const Effect::EffectService* service = effectService ? effectService : Effect::EffectService::instance();
    if (!service)
        throw std::runtime_error("no effect registry");
    Effect::EffectDefine& define = service->findEffect(name);
    EffectManager::EffectHandle* effect = EffectManager::setEffectByDefine(*this, define);
    (*effect)->setItemData(define.loadDefault());
    // Done after the defaults are loaded, since those know nothing of this object's sections. A
    // count of 2 section points makes 3 sections.
    EffectManager::resizeItemValues(**effect, sectionPointCount() + 1);
    if (!position)
        return *effect;
    // Keeps the address of the effect itself, which stays the same while handles move within the
    // list.
    const Effect::EffectBase* added = effect->get();
    EffectManager::moveEffectTo(*this, *added, position);
    // The move may have shifted the handle; find it again.
    return *std::find_if(effects.begin(), effects.end(),
                         [added](const EffectManager::EffectHandle& each) { return each.get() == added; });
}

void EditCommand::setEffect(const Effect::EffectDefine& define, const ObjectHandle& object,
                            Effect::EffectBase* target, bool replace) {
    System::Log::info("Edit::EditCommand::setEffect", u"set effect [%s] layer=%d frame=%d", define.getKey(),
                      object->layer, object->start);
    UpdateSection scope = EditService::instance()->beginUpdate();
    scope.layoutObjects = scope.rebuildSetting = scope.refreshTimeSetting = true;
    scope.refreshColorSetting = scope.refreshTextSetting = scope.notifyObject = true;
    scope.object = object;
    // Recorded before the list is touched, so that undo can return to the effects as they were.
    CommandSupport::beginRecord(scope).add<ObjectUndoEffect>(object);
    object->setEffectByName(define.getKey(), target);
    if (replace && target) {
        // The new effect takes its position relative to the target first, and then the target
        // goes. The list has changed since the caller chose the target, so it is searched by
        // address; if it is no longer listed, nothing is removed.
        const auto found = std::find_if(object->effects.begin(), object->effects.end(),
                                        [target](const auto& effect) { return effect.get() == target; });
        if (found != object->effects.end())
            object->removeEffect(*found);
    }
    // Runs after both the insertion and the removal, so it judges the final list rather than a
    // state between them.
    EffectManager::validateEffectList(*object);
    scope.end();
}

bool EditCommand::createObjectFromFile(const std::u16string& path) {
    EditService& service = *EditService::instance();
    const Effect::EffectService* registry = Effect::EffectService::instance();
    const char16_t* input = registry ? registry->createInputEffectForFile(path) : nullptr;
    if (!input) {
        postUnsupported();
        return false;
    }
    // The audio rate is read here, before createScene can change which scene is current.
    const std::optional<SceneSettings> values = settingsForFile(path, service.currentScene()->audioRate);
    if (!values) {
        postUnsupported();
        return false;
    }
    if (!service.createScene(*values))
        return false;
    // The callback holds path by reference, so it has to run before this function returns.
    createObject(input, 0, 0, [&path](const ObjectHandle& object, UpdateSection& scope) {
        // The effect reads the file with the object standing in its slot.
        scope.scene->updateLayerObjects();
        Effect::EffectEventRecord record;
        record.kind = Effect::EffectEventRecord::kFileSet;
        record.path = path;
        CommandSupport::sendInputEvent(scope, object, std::move(record));
    });
    return true;
}

} // namespace Edit
