/*
 * Turns files dropped on the object area into timeline objects, one layer per file, working
 * downward at one frame. Object aliases are loaded whole; other files get an object of the input
 * effect that the registry picks. That object is made first and then offered its file through an
 * event, so a refusal or an exception has to take it off the scene again. A refusal travels as a
 * private exception through the creating command and comes out of createFileObject as false, which
 * ends the drop.
 */
#include "panes/ObjectDrop.h"

#include "core/FileName.h"
#include "core/Log.h"
#include "effect/EffectService.h"
#include "timeline/CommandSupport.h"
#include "timeline/EditCommand.h"
#include "timeline/EditService.h"
#include "timeline/EditTargets.h"
#include "timeline/LayerObjectManager.h"

namespace Component {
namespace {

bool isObjectAlias(const std::u16string& path) {
    return System::FileName::getExtension(path.c_str()) == u"object";
}

void postError(const std::u16string& text) {
    if (auto* dialogs = System::findService<Edit::EditDialogs>())
        dialogs->postError(text);
}

// Thrown out of the creating command when the input refused its file, so that the command ends
// without recording the object.
struct Refused {};

// Hands the file to the new object's input; the object goes again when the input refuses or fails.
void handFile(const std::u16string& path, const Edit::ObjectHandle& object, Edit::UpdateSection& scope) {
    // The input reads the file with the object standing in its slot.
    scope.scene->updateLayerObjects();
    Effect::EffectEventRecord record;
    record.kind = Effect::EffectEventRecord::kFileSet;
    record.path = path;
    record.scope = &scope;
    record.object = object;
    record.firstEffect = object->effects.front();
    bool taken = false;
    try {
        taken = record.firstEffect->handleEvent(record);
    } catch (...) {
        // The object already stands in the scene, so it has to go before the exception leaves the
        // creating command.
        Edit::CommandSupport::dropObject(*scope.scene, object);
        throw;
    }
    if (taken)
        return;
    Edit::CommandSupport::dropObject(*scope.scene, object);
    throw Refused{};
}

// An object one frame long at frame 0 of layer 0 also leaves both numbers at 0, so the layer's own
// list has to be looked at too.
bool sceneIsEmpty(const Edit::Scene& scene) {
    return scene.lastFrame == 0 && scene.lastUsedLayer == 0 && scene.getLayer(0).objects.empty();
}

} // namespace

bool canDropFiles(const std::vector<std::u16string>& files) {
    if (files.empty())
        return false;
    if (isObjectAlias(files.front()))
        return true;
    const Effect::EffectService* registry = Effect::EffectService::instance();
    return registry && registry->isSupportedFile(files.front());
}

void adjustSceneToDrop(Edit::EditService& edit, const std::vector<std::u16string>& files) {
    if (edit.options.adjustSceneByDropFile == 0 || files.size() != 1 || !sceneIsEmpty(*edit.currentScene()))
        return;
    edit.updateSceneSetting(files.front());
}

bool createFileObject(const char16_t* effect, const std::u16string& path, int32_t layer, int32_t frame) {
    try {
        Edit::EditCommand::createObject(
            effect, layer, frame, [&path](const Edit::ObjectHandle& object, Edit::UpdateSection& scope) {
                handFile(path, object, scope);
            });
    } catch (const Refused&) {
        return false;
    }
    return true;
}

bool dropFiles(const std::vector<std::u16string>& files, int32_t layer, int32_t frame, bool separateAudio) {
    const Effect::EffectService* registry = Effect::EffectService::instance();
    for (size_t i = 0; i < files.size(); ++i) {
        const std::u16string& path = files[i];
        // Summed in 64 bits so that the limit test below cannot overflow: layer 5 with i = 2 gives
        // layer 7.
        const int64_t target = int64_t(layer) + int64_t(i);
        if (target > Edit::LayerObjectManager::kMaxLayer) {
            // With five files and the limit passed at i = 3, the log counts 2, and the drop still
            // reports success.
            System::Log::warn("Component::EditLayerObjectControl::onDrop",
                              "%d files past the last layer are left out", int(files.size() - i));
            return true;
        }
        if (isObjectAlias(path)) {
            Edit::EditCommand::loadObjectAlias(path, int32_t(target), frame);
            continue;
        }
        const char16_t* effect = registry ? registry->createInputEffectForFile(path) : nullptr;
        if (!effect) {
            postError(u"このファイルには対応していません");
            return false;
        }
        if (!createFileObject(effect, path, int32_t(target), frame))
            return false;
        // Neither call is given the object, so they have to come right after its creation.
        if (separateAudio && Edit::EditCommand::canSeparateAudio())
            Edit::EditCommand::separateAudioObject();
    }
    return true;
}

} // namespace Component
