/*
 * Keeps a scene's sparse layer table, its selection and its settings, and the project's map of
 * scenes. Changes to a slot leave marks on it, and updateLayerObjects turns those marks into
 * sorted objects, control ranges, lastUsedLayer and lastFrame. findActiveObject and
 * forEachControlRange read that result, while insertLayer, deleteLayer and duplicate work from
 * lastUsedLayer, so the relayout has to run between an edit and the next use of them. moveLayer,
 * insertLayer and deleteLayer do not run it themselves; clearLayers and duplicate do. An object
 * whose layer is -1 has left the scene, though a handle may still hold it.
 */
#include "timeline/Scene.h"

#include "core/Number.h"
#include "core/Provider.h"
#include "core/SettingService.h"
#include "core/Text.h"
#include "core/TranslateService.h"
#include "effect/EffectItems.h"
#include "timeline/EditTargets.h"
#include "timeline/EffectManager.h"
#include "timeline/GroupNumberTable.h"
#include "timeline/LayerObjectManager.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <vector>

namespace Edit {
namespace {

// Ascending, so that one index further is one zoom step up. The size comes from kStepCount: with
// fewer numbers the rest would be filled with zeros, which isValid would then accept.
constexpr std::array<int32_t, FrameZoom::kStepCount> kZoomTable = {
    20,   30,   40,   50,   75,   100,   150,   200,   300,   400,   500,   750,   1000,  1500,
    2000, 3000, 4000, 5000, 7500, 10000, 15000, 20000, 30000, 40000, 50000, 75000, 100000};
// Has to be a number of the table (it is at index 19), since the scene's zoom callback puts it in
// place of a value that failed the table check.
constexpr int32_t kDefaultZoom = 10000;
// Stands for a control object's layer range of 0, which reaches all layers below. Being a plain
// count, it lets forEachControlRange treat both cases with one addition.
constexpr int32_t kAllLayersBelow = 1000000;

} // namespace

SceneDefaults SceneDefaults::current() {
    const Setting::SettingService* settings = Setting::SettingService::instance();
    if (!settings)
        return {};
    // The values bind to the members of SceneDefaults by position. A member added or moved there
    // needs the same change here, as two swapped numbers of one type would still compile.
    return {settings->projectWidth,
            settings->projectHeight,
            settings->projectVideoRate,
            settings->projectVideoScale,
            settings->projectAudioRate,
            settings->tempoBeatPerMinute,
            settings->tempoBeatTime,
            settings->tempoOffsetTime,
            settings->gridWidth,
            settings->gridHeight,
            settings->gridX,
            settings->gridY,
            settings->gridStep,
            settings->gridRange};
}

// ---- CameraView ----

std::string CameraView::toString() const {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += ',';
        text += System::Number::formatFixed(values[i]);
    }
    // Decided on the rounded numbers, as the next reading sees them: a view that reads back as the default
    // saves as it both times.
    CameraView written;
    // Starts as the default view, so a first value of 0.0000001, written as "0.000000", reads back
    // equal to the default and gives the empty text.
    written.fromString(text);
    return written.values == CameraView{}.values ? std::string() : text;
}

void CameraView::fromString(std::string_view text) {
    const std::vector<std::string> parts = System::String::split(text, ',');
    // The empty text that toString gives for the default view does not split into six parts
    // either, so it leaves the view as it stands. It means the default only when read into a fresh
    // CameraView.
    if (parts.size() != values.size())
        return;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::optional<float> value = System::Number::parseFloat(parts[i]);
        // The reading ends at a part that is no number, the values before it set; a camera at "nan" or
        // "inf" has no view, so those end it too.
        if (!value || !std::isfinite(*value))
            return;
        values[i] = *value;
    }
}

// ---- FrameZoom ----

void FrameZoom::setFunction(std::function<void(int32_t&)> function) {
    callback = std::move(function);
    // Runs at once, so that a value set before the function came is checked too.
    if (callback)
        callback(value);
}

void FrameZoom::set(int32_t zoom) {
    // Stored before the check because the callback corrects the member in place: with the scene's
    // callback, 12345 is stored and then becomes 10000.
    value = zoom;
    if (callback)
        callback(value);
}

bool FrameZoom::isValid(int32_t zoom) {
    return indexOf(zoom) >= 0;
}

int32_t FrameZoom::indexOf(int32_t zoom) {
    const auto found = std::find(kZoomTable.begin(), kZoomTable.end(), zoom);
    return found == kZoomTable.end() ? -1 : int32_t(found - kZoomTable.begin());
}

int32_t FrameZoom::stepValue(int32_t index) {
    assert(index >= 0 && index < kStepCount);
    return kZoomTable[size_t(index)];
}

FrameZoom FrameZoom::step(const FrameZoom& zoom, int32_t n) {
    // Adding in 64 bits keeps a huge n from overflowing before the clamp. From 10000 (index 19), n
    // = 2 gives index 21, which is 20000. A value outside the table counts as -1, so n = 1 gives
    // index 0, and the clamp brings n = 0 there as well.
    const int64_t index = std::clamp<int64_t>(int64_t(indexOf(zoom.value)) + n, 0, kStepCount - 1);
    FrameZoom result;
    result.value = stepValue(int32_t(index));
    // Copied without being called; the value just came from the table and needs no check.
    result.callback = zoom.callback;
    return result;
}

// ---- Scene ----

Scene::Scene(int32_t id, int32_t displayOrder) : id(id), displayOrder(displayOrder) {
    // layerCount reads the last entry of the table without testing for an empty one, so layer 0
    // gets its slot before anything else can ask.
    reserveLayer(0);
    const SceneDefaults defaults = SceneDefaults::current();
    videoRate = defaults.videoRate;
    videoScale = defaults.videoScale;
    width = defaults.width;
    height = defaults.height;
    audioRate = defaults.audioRate;
    tempoBeatPerMinute = defaults.tempoBeatPerMinute;
    tempoBeatTime = defaults.tempoBeatTime;
    tempoOffsetTime = defaults.tempoOffsetTime;
    loadGridSetting(gridX, defaults.gridX);
    loadGridSetting(gridY, defaults.gridY);
    gridWidth = defaults.gridWidth;
    gridHeight = defaults.gridHeight;
    gridStep = defaults.gridStep;
    gridRange = defaults.gridRange;
    // Captures nothing of this scene, so the copies that duplicate and FrameZoom::step make do not
    // depend on its lifetime.
    zoom.setFunction([](int32_t& value) {
        if (!FrameZoom::isValid(value))
            value = kDefaultZoom;
    });
}

std::shared_ptr<Scene> Scene::create(int32_t id, int32_t displayOrder) {
    return std::make_shared<Scene>(id, displayOrder);
}

namespace {

// Scene 0 is the root and has a name without a number. Elsewhere only the word goes through the
// translation and the id is appended to it, as in "Scene3".
std::u16string defaultName(int32_t id, bool translated) {
    const auto translate = [translated](const char16_t* text) {
        const Translate::TranslateService* translator = Translate::TranslateService::instance();
        const bool on = translated && translator && Translate::isEnabled();
        return std::u16string(on ? translator->translate(Translate::Map::Name, text) : text);
    };
    if (id == 0)
        return translate(u"Root");
    return translate(u"Scene") + System::toWideString(std::to_string(id));
}

} // namespace

std::u16string Scene::getDefaultName(int32_t id) {
    return defaultName(id, true);
}

// Replaces the list and stops at the first part that is no integer, keeping those before it:
// "16,x,-16" leaves just 16.
void Scene::loadGridSetting(std::vector<int32_t>& list, std::u16string_view text) {
    list.clear();
    for (const std::string& part : System::String::split(System::toUtf8String(text), ',')) {
        const std::optional<int32_t> value = System::Number::parseInt(part);
        if (!value)
            return;
        list.push_back(*value);
    }
}

std::u16string Scene::saveGridSetting(const std::vector<int32_t>& list) {
    std::string text;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            text += ',';
        text += std::to_string(list[i]);
    }
    return System::toWideString(text);
}

LayerSlot& Scene::getLayer(int32_t index) const {
    // Looks up with find, since operator[] would insert an entry, and the render threads read the
    // table under the shared lock.
    const auto found = layers_.find(index);
    return found == layers_.end() ? LayerSlot::empty() : *found->second;
}

bool Scene::selectObject(const ObjectHandle& object) {
    if (object->selected) {
        selectionMet = object.get();
        return false;
    }
    // An object on a locked layer changes nothing here, selectionMet included.
    if (getLayer(object->layer).layer->lock)
        return true;
    // These two summaries only widen as objects join. clearSelection resets them, so code that
    // takes a single object out of the selection has to work them out again.
    selectionHasControl = selectionHasControl || object->isControl;
    selectionLastLayer = std::max(selectionLastLayer, object->layer);
    selectionMet = nullptr;
    object->selected = true;
    selection.push_back(object);
    return true;
}

bool Scene::selectObjectWithGroup(const ObjectHandle& object) {
    // Unlike selectObject, this leaves selectionMet alone when the object is selected already.
    if (object->selected)
        return false;
    if (!object->getGroup())
        return selectObject(object);
    // The members' own results are dropped: one that is locked or already selected does not stop
    // the others or change the returned true.
    for (const ObjectHandle& member : object->getGroup()->getObjects(*this))
        selectObject(member);
    return true;
}

void Scene::clearSelection() {
    // The flags are taken back through the list, so this comes before the list is emptied. An
    // object left flagged would be refused by selectObject from then on.
    for (const ObjectHandle& object : selection)
        object->selected = false;
    selection.clear();
    selectionMet = nullptr;
    selectionHasControl = false;
    selectionLastLayer = 0;
}

LayerSlot& Scene::reserveLayer(int32_t index) {
    if (index < 0)
        return LayerSlot::empty();
    // A new entry starts as a null pointer and is filled below. The slot itself lives on the heap,
    // so a reference to it stays good while moveLayer gives its entry another number.
    std::unique_ptr<LayerSlot>& slot = layers_[index];
    if (!slot)
        slot = std::make_unique<LayerSlot>(index);
    return *slot;
}

void Scene::clearLayers() {
    for (const auto& [index, slot] : layers_) {
        // Handles outside the table, such as focusObject, can outlive the slots; the -1 tells
        // their holders that the object is no longer in the scene.
        for (const ObjectHandle& object : slot->objects)
            object->layer = -1;
    }
    layers_.clear();
    // Restores the rule that the table is not empty, on which layerCount depends.
    reserveLayer(0);
    updateLayerObjects();
}

// The number must be free. Inserting a node whose key is taken fails, and the slot would be
// destroyed with the rejected node.
void Scene::placeSlot(LayerSlots::node_type node, int32_t index) {
    node.key() = index;
    LayerSlot& slot = *node.mapped();
    slot.layer->index = index;
    for (const ObjectHandle& object : slot.objects)
        object->layer = index;
    layers_.insert(std::move(node));
}

// Moving 1 to 4 turns layers 2, 3 and 4 into 1, 2 and 3 and then puts the old 1 at 4. Slots travel
// whole, with their marks and their control ranges, whose reach counts from the slot's number.
// Only lastUsedLayer can go stale, so the caller runs the relayout afterwards.
bool Scene::moveLayer(int32_t from, int32_t to) {
    if (from == to || from < 0 || to < 0 || from >= layerCount() || to >= layerCount())
        return false;
    // The layers between close up toward `from`; only those with a slot have anything to move.
    LayerSlots::node_type moving = layers_.extract(from);
    const int32_t step = from < to ? -1 : 1;
    std::vector<LayerSlots::node_type> between;
    // All nodes in the range come out before one goes back, so each new number is free when
    // placeSlot inserts. The iterator steps on before its node is extracted, because extracting
    // invalidates it.
    for (auto it = layers_.lower_bound(std::min(from, to));
         it != layers_.end() && it->first <= std::max(from, to);)
        between.push_back(layers_.extract(it++));
    for (LayerSlots::node_type& node : between) {
        const int32_t index = node.key() + step;
        placeSlot(std::move(node), index);
    }
    // Empty when `from` had no slot; then `to` ends up without one too and reads as an empty
    // layer.
    if (moving)
        placeSlot(std::move(moving), to);
    return true;
}

std::shared_ptr<Layer> Scene::insertLayer(int32_t index, std::shared_ptr<Layer> record) {
    // The layer after the last used one holds no objects, so it can be moved into the gap. With
    // lastUsedLayer 5 and index 2, layer 6 becomes 2 and the old 2 to 5 become 3 to 6.
    const int32_t spare = lastUsedLayer + 1;
    reserveLayer(spare);
    // The move is refused when index is the spare layer itself or lies outside the table; the new
    // layer then stays at the spare number.
    const int32_t at = moveLayer(spare, index) ? index : spare;
    LayerSlot& slot = reserveLayer(at);
    if (record) {
        // The record it replaces leaves the slot as a detached one would.
        if (slot.layer != record)
            slot.layer->index = -1;
        slot.layer = std::move(record);
        return slot.layer;
    }
    return slot.detachLayer();
}

std::shared_ptr<Layer> Scene::deleteLayer(int32_t index) {
    if (index < 0 || index >= layerCount())
        return {};
    // Reserved even when the layer had no slot, so that there is a record to detach at the end.
    LayerSlot& deleted = reserveLayer(index);
    for (const ObjectHandle& object : deleted.objects)
        object->layer = -1;
    deleted.objects.clear();
    int32_t at = index;
    // The emptied slot goes to the end of the used layers, which closes the gap: deleting 2 with
    // lastUsedLayer 5 turns 3, 4 and 5 into 2, 3 and 4 and leaves the empty slot at 5. Beyond the
    // last used layer there is nothing to close up.
    if (index < lastUsedLayer && moveLayer(index, lastUsedLayer))
        at = lastUsedLayer;
    LayerSlot& slot = reserveLayer(at);
    // The slot still carries the control ranges of the objects just dropped; the next relayout
    // clears them.
    slot.needControlList = true;
    return slot.detachLayer();
}

namespace {

// Whether nobody wrote into the shared empty slot, which every layer without a slot of its own reads.
[[maybe_unused]] bool isUntouched(const LayerSlot& slot) {
    const Layer& record = *slot.layer;
    return slot.objects.empty() && slot.controls.empty() && !slot.needSort && !slot.needRemove &&
           !slot.needControlList && record.index == -1 && record.name.empty() && !record.hide && !record.lock;
}

} // namespace

// The steps build on each other: strays go first, then the sort, then the control ranges, which
// take over the order of the objects. Each mark triggers its own step alone, so a control object
// with a changed start needs both needSort and needControlList.
void Scene::updateLayerObjects() {
    assert(isUntouched(LayerSlot::empty()));
    lastUsedLayer = 0;
    lastFrame = 0;
    for (const auto& entry : layers_) {
        const int32_t i = entry.first;
        LayerSlot& slot = *entry.second;
        if (slot.needRemove) {
            // An object belongs to another slot, or to none, once its layer differs from this
            // slot's number.
            std::erase_if(slot.objects, [i](const ObjectHandle& object) { return object->layer != i; });
            slot.needRemove = false;
        }
        if (slot.needSort) {
            std::stable_sort(
                slot.objects.begin(), slot.objects.end(),
                [](const ObjectHandle& a, const ObjectHandle& b) { return a->start < b->start; });
            slot.needSort = false;
        }
        if (slot.needControlList) {
            slot.controls.clear();
            for (const ObjectHandle& object : slot.objects) {
                if (!object->isControl || object->effects.empty())
                    continue;
                const int32_t range = object->effects.front()->getLayerRange().value;
                slot.controls.push_back({object->start, object->end, range == 0 ? kAllLayersBelow : range});
            }
            slot.needControlList = false;
        }
        if (!slot.objects.empty()) {
            // The last object to start is taken to be the last to end, which holds as long as
            // objects of one layer do not overlap.
            lastFrame = std::max(lastFrame, slot.objects.back()->end);
            // The table runs in ascending order, so the last assignment is the largest layer with
            // objects.
            lastUsedLayer = i;
        }
    }
}

void Scene::forEachControlRange(int32_t layer, int32_t first, int32_t last,
                                const std::function<void(int32_t, int32_t, bool)>& f) const {
    for (auto slot = layers_.begin(); slot != layers_.end() && slot->first < layer; ++slot) {
        const int32_t i = slot->first;
        const std::vector<ControlRange>& ranges = slot->second->controls;
        // The binary search needs ranges whose ends ascend, as the sorted, non-overlapping objects
        // of a layer give. Ends are inclusive: a range ending exactly at `first` still counts.
        auto range = std::partition_point(ranges.begin(), ranges.end(),
                                          [first](const ControlRange& r) { return r.end < first; });
        for (; range != ranges.end() && range->start <= last; ++range) {
            // A control on layer 2 with a count of 3 reaches layers 3 to 5, so asking for layer 5
            // passes true as the last reached layer, and layer 6 gets no call. The sum is 64-bit
            // because a far layer plus the count for all layers could overflow 32 bits.
            const int64_t reach = int64_t(i) + range->layerCount;
            if (reach >= layer)
                f(range->start, range->end, reach == layer);
        }
    }
}

const ObjectHandle& Scene::findActiveObject(int32_t layer, int32_t frame, uint8_t media) const {
    const LayerSlot& slot = getLayer(layer);
    if (slot.layer->hide)
        return Object::empty();
    const ObjectHandle& object = slot.findObject(frame);
    if (!object || object->effects.empty())
        return Object::empty();
    const Effect::EffectBase& first = *object->effects.front();
    // An object led by a filter stays active while at least one of its effects is enabled, even if
    // the first is not. For other kinds a disabled first effect switches off the whole object.
    if (first.kind() == Effect::kKindFilter) {
        const bool anyEnabled = std::any_of(object->effects.begin(), object->effects.end(),
                                            [](const auto& effect) { return !effect->disabled; });
        if (!anyEnabled)
            return Object::empty();
    } else if (first.disabled) {
        return Object::empty();
    }
    // The same rule as adding an effect of `media` to an object of the top effect's media.
    return EffectManager::fitsForAdding(first.media(), media) ? object : Object::empty();
}

void Scene::setName(std::u16string_view text) {
    // Copied before the member is touched, so the text may be a view of the scene's own name.
    std::u16string wanted = oneLineName(text);
    // The default name as shown leaves a default-named scene without a stored name; a scene whose file
    // stored that name keeps it, so that the file saves back as it was.
    if (wanted == getDefaultName(id) && wanted != name)
        wanted.clear();
    name = std::move(wanted);
}

std::u16string Scene::displayName() const {
    return name.empty() ? getDefaultName(id) : name;
}

std::u16string Scene::storedName() const {
    return name.empty() ? defaultName(id, false) : name;
}

std::u16string Scene::getInformationText() const {
    // lastFrame is an index, hence the one added: 299 at 30/1 is 300 frames, or 10 seconds. A
    // scene without objects has lastFrame 0 and so counts as one frame long.
    const double seconds = videoRate > 0 ? (double(lastFrame) + 1) * videoScale / videoRate : 0.0;
    const double fps = videoScale > 0 ? double(videoRate) / videoScale : 0.0;
    return System::String::format(u"%s\nTotalTime: %s\n", displayName().c_str(),
                                  System::String::formatTime(seconds).c_str()) +
           System::String::format(u"Video: %d x %d / %sfps\n", width, height,
                                  System::toShortDecimalString(fps).c_str()) +
           System::String::format(u"Audio: %skhz\n",
                                  System::toShortDecimalString(audioRate / 1000.0).c_str());
}

void Scene::showInformation() const {
    if (ToolTip* tip = System::findService<ToolTip>())
        tip->showToolTip(getInformationText());
}

// Takes over settings, view state and objects, while the id, name, display order and undo history
// stay this scene's own. Its layers are not cleared first, so the copies join whatever it already
// holds.
void Scene::duplicate(const Scene& source) {
    videoRate = source.videoRate;
    videoScale = source.videoScale;
    width = source.width;
    height = source.height;
    audioRate = source.audioRate;
    cursorFrame = source.cursorFrame;
    playing = source.playing;
    playFrame = source.playFrame;
    selectionFirst = source.selectionFirst;
    selectionLast = source.selectionLast;
    selectionAnchor = source.selectionAnchor;
    tempoBeatPerMinute = source.tempoBeatPerMinute;
    tempoBeatTime = source.tempoBeatTime;
    tempoOffsetTime = source.tempoOffsetTime;
    gridX = source.gridX;
    gridY = source.gridY;
    gridWidth = source.gridWidth;
    gridHeight = source.gridHeight;
    gridStep = source.gridStep;
    gridRange = source.gridRange;
    cameraView = source.cameraView;
    displayFrame = source.displayFrame;
    visibleFrameCount = source.visibleFrameCount;
    displayLayer = source.displayLayer;
    zoom = source.zoom;
    viewState = source.viewState;
    // Focus and selection refer to objects, and the source's objects are not part of this scene,
    // so both start empty.
    focusObject.reset();
    clearSelection();
    // One table serves all layers, since a group can span them: copies whose originals share a
    // group get the same group through its number.
    GroupNumberTable groups;
    for (const auto& [i, slot] : source.layers_) {
        if (i > source.lastUsedLayer)
            break;
        for (const ObjectHandle& object : slot->objects) {
            const ObjectHandle copy = LayerObjectManager::addObject(*this, i, object->start, object->end);
            copy->copyContent(*object);
            if (object->getGroup())
                copy->setGroup(groups.groupOf(groups.numberOf(object->getGroup())));
        }
    }
    updateLayerObjects();
}

bool Scene::anyEditTarget(const std::function<bool(const ObjectHandle&)>& predicate) const {
    // The focused object counts only when nothing is selected, and not after it has left the
    // scene.
    if (!selection.empty())
        return std::any_of(selection.begin(), selection.end(), predicate);
    return focusObject && focusObject->layer != -1 && predicate(focusObject);
}

std::vector<std::shared_ptr<Effect::EffectBase>>
Scene::collectTargetEffects(const Object& object, const Effect::EffectBase& effect) const {
    std::vector<std::shared_ptr<Effect::EffectBase>> result;
    for (auto& [other, found] : collectTargetEffectsOfType(object, effect))
        result.push_back(found);
    return result;
}

std::vector<std::pair<ObjectHandle, std::shared_ptr<Effect::EffectBase>>>
Scene::collectTargetEffectsOfType(const Object& object, const Effect::EffectBase& effect) const {
    std::vector<std::pair<ObjectHandle, std::shared_ptr<Effect::EffectBase>>> result;
    if (selection.empty())
        return result;
    // Finds the effect by identity, not by equal content, because its position is what gets
    // compared in the other objects.
    const int32_t p =
        EffectManager::findEffect(object.effects, [&](const std::shared_ptr<Effect::EffectBase>& entry) {
            return entry.get() == &effect;
        });
    if (p < 0)
        return result;
    for (const ObjectHandle& other : selection) {
        // For an effect at position 2, an object with two effects has no counterpart. The effect
        // at the same position must also be of the same definition, so a differently ordered
        // object contributes nothing.
        if (other.get() == &object || static_cast<int32_t>(other->effects.size()) <= p)
            continue;
        const auto& candidate = other->effects[p];
        if (candidate->isSameDefinition(effect))
            result.emplace_back(other, candidate);
    }
    return result;
}

// ---- Project ----

int32_t Project::getNewSceneId() const {
    // Gives the lowest free id from 1 up, 0 being the root: with 0, 1 and 3 in use it returns 2.
    // The id is not reserved, so a second call before the scene is created returns it again.
    int32_t id = 1;
    while (scenes.contains(id))
        ++id;
    return id;
}

std::vector<SceneHandle> Project::getSceneList() const {
    std::vector<SceneHandle> list;
    list.reserve(scenes.size());
    for (const auto& [id, scene] : scenes)
        list.push_back(scene);
    // Equal orders fall back to the id, so that saving twice writes the same file.
    std::sort(list.begin(), list.end(), [](const SceneHandle& a, const SceneHandle& b) {
        return a->displayOrder != b->displayOrder ? a->displayOrder < b->displayOrder : a->id < b->id;
    });
    return list;
}

std::vector<SceneHandle> Project::selectScenes(const std::function<bool(const Scene&)>& keep) const {
    std::vector<SceneHandle> list = getSceneList();
    std::erase_if(list, [&keep](const SceneHandle& scene) { return !keep(*scene); });
    return list;
}

void Project::deleteScene(int32_t id) {
    // The root scene and the one currently open stay; the request is dropped silently.
    if (id == 0 || id == currentSceneId)
        return;
    const auto found = scenes.find(id);
    if (found == scenes.end())
        return;
    // Other handles may keep the scene or its objects alive after the erase, so the objects are
    // marked as gone first.
    found->second->clearLayers();
    scenes.erase(found);
}

void Project::clear() {
    for (const auto& [id, scene] : scenes)
        scene->clearLayers();
    pluginSettings.clear();
    scenes.clear();
    // No scene is left at this point, not even the root, so findScene(0) gives null until
    // findOrCreateScene makes it.
    currentSceneId = 0;
    path.clear();
}

SceneHandle Project::findScene(int32_t id) const {
    const auto found = scenes.find(id);
    return found == scenes.end() ? SceneHandle() : found->second;
}

SceneHandle Project::findOrCreateScene(int32_t id) {
    if (SceneHandle scene = findScene(id))
        return scene;
    // One after the largest order; an order read from a file may already be the largest number.
    int64_t order = scenes.empty() ? 0 : INT64_MIN;
    for (const auto& [key, scene] : scenes)
        order = std::max(order, int64_t(scene->displayOrder) + 1);
    // Orders 0 and 4 give 5, and a project without scenes gives 0. At the 32-bit limit the new
    // scene shares the largest order, and getSceneList then decides by id.
    SceneHandle scene = Scene::create(id, static_cast<int32_t>(std::min<int64_t>(order, INT32_MAX)));
    scenes.emplace(id, scene);
    return scene;
}

std::map<std::string, std::string>& Project::getPluginSetting(const std::string& pluginName) {
    // Creates an empty entry for a name not seen before. The reference stays good while other
    // plug-ins are added, but not past clear.
    return pluginSettings[pluginName];
}

} // namespace Edit
