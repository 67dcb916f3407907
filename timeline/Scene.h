#pragma once

#include "timeline/Object.h"
#include "timeline/UndoHistory.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace Edit {

// The new-project values of the settings service (group "Edit"), or their defaults without one.
struct SceneDefaults {
    int32_t width = 1920;
    int32_t height = 1080;
    int32_t videoRate = 30;
    int32_t videoScale = 1;
    int32_t audioRate = 44100;
    float tempoBeatPerMinute = 120.0f;
    int32_t tempoBeatTime = 4;
    float tempoOffsetTime = 0.0f;
    int32_t gridWidth = 200;
    int32_t gridHeight = 200;
    std::u16string gridX = u"16,-16";
    std::u16string gridY = u"16,-16";
    float gridStep = 200.0f;
    float gridRange = 10000.0f;

    static SceneDefaults current();
};

// The preview's free camera (owned by the camera control): six persistent numbers.
struct CameraView {
    std::array<float, 6> values{0.0f, 0.0f, -1024.0f, 0.0f, 0.0f, 0.0f};

    // Six "%f" numbers joined by ",", or an empty text for the default view.
    std::string toString() const;
    // Only a text of exactly six parts changes the view: its numbers up to the first part that is no
    // finite number.
    void fromString(std::string_view text);
};

// The timeline zoom; a value outside the zoom table becomes 10000 through the callback.
struct FrameZoom {
    int32_t value = 10000;
    std::function<void(int32_t&)> callback;

    static constexpr int32_t kStepCount = 27;

    void setFunction(std::function<void(int32_t&)> function);
    void set(int32_t zoom);
    static bool isValid(int32_t zoom);
    // The position of the value in the zoom table, or -1.
    static int32_t indexOf(int32_t zoom);
    // The table value at an index in [0, kStepCount).
    static int32_t stepValue(int32_t index);
    // n steps along the table from the zoom's own position (-1 when it is not in the table), held to the
    // table's ends; the checking function comes along.
    static FrameZoom step(const FrameZoom& zoom, int32_t n);
};

// One scene: its settings, its layer table and its undo history. Changed on the UI thread under the
// exclusive edit lock; the render threads read it under the shared lock.
class Scene {
public:
    Scene(int32_t id, int32_t displayOrder);
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    static std::shared_ptr<Scene> create(int32_t id, int32_t displayOrder);
    static std::u16string getDefaultName(int32_t id);
    static void loadGridSetting(std::vector<int32_t>& list, std::u16string_view text);
    static std::u16string saveGridSetting(const std::vector<int32_t>& list);

    // Only layers that hold objects or were named, locked, hidden or moved have a slot of their own, so
    // that a far layer number costs no more than a near one.
    using LayerSlots = std::map<int32_t, std::unique_ptr<LayerSlot>>;

    // The slot of a layer number, or the shared empty slot when the layer has none: change a layer only
    // through the slot reserveLayer gives.
    LayerSlot& getLayer(int32_t index) const;
    // One more than the largest layer number with a slot of its own.
    int32_t layerCount() const { return layers_.rbegin()->first + 1; }
    // The slot of a layer number, made when missing; the shared empty slot for a negative number.
    LayerSlot& reserveLayer(int32_t index);
    const LayerSlots& layerSlots() const { return layers_; }
    void clearLayers();
    bool moveLayer(int32_t from, int32_t to);
    std::shared_ptr<Layer> insertLayer(int32_t index, std::shared_ptr<Layer> record = {});
    std::shared_ptr<Layer> deleteLayer(int32_t index);

    // The relayout: sorts and cleans marked slots, rebuilds control ranges, updates the derived values.
    void updateLayerObjects();
    // For every control range above `layer` that reaches it and meets [first, last]: f(start, end, last).
    void forEachControlRange(int32_t layer, int32_t first, int32_t last,
                             const std::function<void(int32_t, int32_t, bool)>& f) const;
    // The visible, enabled object of a layer at a frame whose media fits `media`.
    const ObjectHandle& findActiveObject(int32_t layer, int32_t frame, uint8_t media) const;

    // A name equal to the default name (as shown now) is not kept unless the scene holds it already: a
    // default-named scene stays default-named. Line breaks become spaces.
    void setName(std::u16string_view text);
    // The name, or the default name while the scene keeps none; the default is never stored.
    std::u16string displayName() const;
    // The name, or the untranslated default name: what files and items hold, whatever the language.
    std::u16string storedName() const;
    // The name, total time, video and audio settings, shown as a tooltip.
    std::u16string getInformationText() const;
    void showInformation() const;
    void duplicate(const Scene& source);

    // An object on a locked layer never joins the selection, yet the call still counts as done: true
    // unless the object was selected already, in which case it becomes the met object.
    bool selectObject(const ObjectHandle& object);
    // Every member of the object's group in turn, or the object alone without a group.
    bool selectObjectWithGroup(const ObjectHandle& object);
    void clearSelection();

    bool anyEditTarget(const std::function<bool(const ObjectHandle&)>& predicate) const;
    std::vector<std::shared_ptr<Effect::EffectBase>>
    collectTargetEffects(const Object& object, const Effect::EffectBase& effect) const;
    std::vector<std::pair<ObjectHandle, std::shared_ptr<Effect::EffectBase>>>
    collectTargetEffectsOfType(const Object& object, const Effect::EffectBase& effect) const;

    void loadSceneSection(const System::IniFile::SectionRef& section);
    void saveSceneSection(System::IniFile::Save& out) const;

    int32_t lastUsedLayer = 0;
    int32_t lastFrame = 0;
    Undo::UndoHistory undoHistory;
    std::u16string name; // empty for the default name
    const int32_t id;
    int32_t videoRate = 30;
    int32_t videoScale = 1;
    int32_t width = 1920;
    int32_t height = 1080;
    int32_t audioRate = 48000;
    int32_t cursorFrame = 0;
    bool playing = false;
    int32_t playFrame = 0;
    ObjectHandle focusObject;
    int32_t selectionFirst = -1;
    int32_t selectionLast = -1;
    int32_t selectionAnchor = 0;
    float tempoBeatPerMinute = 120.0f;
    int32_t tempoBeatTime = 4;
    float tempoOffsetTime = 0.0f;
    std::vector<int32_t> gridX;
    std::vector<int32_t> gridY;
    int32_t gridWidth = 200;
    int32_t gridHeight = 200;
    float gridStep = 200.0f;
    float gridRange = 10000.0f;
    CameraView cameraView;
    int32_t displayFrame = 0;
    int32_t visibleFrameCount = 0;
    int32_t displayLayer = 0;
    FrameZoom zoom;
    std::vector<ObjectHandle> selection;
    // The already selected object that the last selecting call met; null when that call added one.
    Object* selectionMet = nullptr;
    bool selectionHasControl = false; // any selected object is a control object
    int32_t selectionLastLayer = 0;   // the largest layer index among the selected objects
    int32_t displayOrder;
    // View state only the timeline and object list panes read; not saved, copied by duplicate.
    std::array<uint8_t, 16> viewState{};

private:
    // Gives the slot its place in the table: the layer record and every object take the number.
    void placeSlot(LayerSlots::node_type node, int32_t index);

    LayerSlots layers_; // never empty: made with the slot of layer 0, and slots are never dropped
};

using SceneHandle = std::shared_ptr<Scene>;

// The open project: its scenes and the settings general plug-ins keep in it. UI thread only.
// A project open that a quit asked for cut short.
struct OpenStopped : std::runtime_error {
    OpenStopped() : std::runtime_error("project open stopped: the editor ends.") {}
};

class Project {
public:
    using PluginSettings = std::map<std::string, std::map<std::string, std::string>>;

    int32_t getNewSceneId() const;
    std::vector<SceneHandle> getSceneList() const;
    // The scenes that `keep` accepts, in display order.
    std::vector<SceneHandle> selectScenes(const std::function<bool(const Scene&)>& keep) const;
    void deleteScene(int32_t id);
    void clear();
    SceneHandle findOrCreateScene(int32_t id);
    SceneHandle findScene(int32_t id) const;
    std::map<std::string, std::string>& getPluginSetting(const std::string& pluginName);

    void saveProjectFile(const std::u16string& path) const;
    // Throws OpenStopped when a quit was asked for meanwhile.
    void loadProjectFile(const std::u16string& path);
    // Moves the file paths under the old project folder to the new one when the old files are gone.
    void updateEffectItemFilePath(const std::u16string& newPath);

    std::u16string path;
    int32_t currentSceneId = 0;
    std::unordered_map<int32_t, SceneHandle> scenes;
    PluginSettings pluginSettings;
};

} // namespace Edit
