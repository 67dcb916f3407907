#pragma once

#include "core/IniFile.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/SectionPosition.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace Effect {
class EffectService;
}

namespace Edit {

class Object;
class ObjectList;
class Scene;

// A name on one line, as it is kept when typed and as the plain name key of a file holds it: a line break
// becomes a space.
std::u16string oneLineName(std::u16string_view text);

// The layer record: name, lock and hide of one layer. Held by its slot and by layer undo items.
// UI thread writes under the exclusive edit lock; render threads read under the shared lock.
class Layer {
public:
    explicit Layer(int32_t index) : index(index) {}

    void setName(std::u16string_view text) { name = oneLineName(text); }

    void loadLayerSection(const System::IniFile::SectionRef& section);
    void saveLayerSection(System::IniFile::Save& out, int32_t sceneId) const;

    bool hide = false;
    std::u16string name;
    bool lock = false;
    int32_t index; // -1 once detached from its slot
};

// The objects grouped together. Members hold it; it never owns them. Same locking as the objects.
class Group {
public:
    // The members laid out in the scene, by layer and then start frame.
    std::vector<std::shared_ptr<Object>> getObjects(const Scene& scene) const;

    std::unordered_set<Object*> members;
};

using ObjectHandle = std::shared_ptr<Object>;
using EffectList = std::vector<std::shared_ptr<Effect::EffectBase>>;

// One object: a closed frame range cut into sections, and its effect list (top effect first).
// Changed on the UI thread under the exclusive edit lock; the render threads read it under the shared lock.
class Object {
public:
    Object(int32_t layer, int32_t start, int32_t end);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    static ObjectHandle create(int32_t layer, int32_t start, int32_t end);
    // Appends a copy (new serial, cloned effects, the same group handle) to a list.
    static void clone(ObjectList& list, const ObjectHandle& source);
    // The handle lookups return when they find nothing.
    static const ObjectHandle& empty();

    // Takes the flags, section points and a copy of the effects of another object; not its place or group.
    void copyContent(const Object& source);

    // Frame of point k (0 = start, S + 1 = end).
    int32_t point(int32_t k) const;
    int32_t sectionPointCount() const { return static_cast<int32_t>(sections.size()); }
    Effect::ObjectFrames frames() const { return {start, end, sections}; }

    int32_t getSectionIndex(int32_t frame) const;
    bool hasSplittableSection(int32_t frame) const;
    bool canCreateSection(int32_t frame) const;
    void createSection(int32_t frame, const Effect::ValueOverrides* splitValues);
    void deleteSectionPoint(int32_t n);
    bool splitAt(int32_t frame, Object& left, Object& right, const Effect::ValueOverrides* splitValues) const;
    void removeEffect(const std::shared_ptr<Effect::EffectBase>& effect);
    // Adds an effect of the registered name with its stored defaults, placed by its kind, one value per
    // section boundary; a filter then moves up to stand right behind `position` when given. Inside an update
    // scope.
    std::shared_ptr<Effect::EffectBase>& setEffectByName(std::u16string_view name,
                                                         const Effect::EffectBase* position);

    // Leaves the present group, then joins the given one (none for an empty handle).
    void setGroup(std::shared_ptr<Group> newGroup);
    const std::shared_ptr<Group>& getGroup() const { return group; }

    // File form: the "camera" and "clipping" keys, the "frame" key and the effect sections name.0, name.1,
    // ...
    void loadObjectFlags(const System::IniFile::SectionRef& section);
    void saveObjectFlags(System::IniFile::Save& out) const;
    void saveFrameList(System::IniFile::Save& out) const;
    void loadEffectIniFile(const System::IniFile& file, const std::string& section);
    void saveEffectSections(System::IniFile::Save& out, const std::string& section) const;
    // Appends the effects of an effect alias (Effect.0, Effect.1, ...); each filter moves up to stand
    // right behind `anchor` when one is given.
    void loadEffectAliasFile(const System::IniFile& file, const Effect::EffectBase* anchor);

    // Every number item of every effect, in list order.
    template <typename F> void forEachNumberItem(F&& f) const;

    Effect::EffectService* effectService;
    bool isControl = false;
    // Mirrors membership in the scene's selection; only the scene's selecting calls change it.
    bool selected = false;
    EffectList effects;
    const uint64_t serial;
    int32_t start;
    int32_t end;
    std::vector<int32_t> sections;
    int32_t layer;
    bool clipping = false;
    bool camera = true;

private:
    std::shared_ptr<Group> group;
};

// Object type: what the top effect makes of the object.
enum class ObjectType : int32_t {
    Video = 1,
    Audio = 2,
    VideoAudio = 3,
    VideoFilter = 4,
    AudioFilter = 5,
    Filter = 6,
    Control = 7,
};

// One frame range of a control object and the number of following layers it acts on.
struct ControlRange {
    int32_t start;
    int32_t end;
    int32_t layerCount;
};

// One entry of a scene's layer table: its objects, sorted by start after a relayout, and its record.
// Same locking as the objects.
class LayerSlot {
public:
    using Objects = std::vector<ObjectHandle>;

    explicit LayerSlot(int32_t index);

    // The slot every invalid layer number finds; never changed.
    static LayerSlot& empty();
    bool isEmptySlot() const { return this == &empty(); }

    Objects::const_iterator lowerBoundObject(int32_t frame) const;
    Objects::const_iterator upperBoundObject(int32_t frame) const;
    const ObjectHandle& findObject(int32_t frame) const;
    const ObjectHandle& findNearestObject(int32_t lo, int32_t hi) const;
    // The record goes (index -1) and the slot gets a fresh one with the same index.
    std::shared_ptr<Layer> detachLayer();

    Objects objects;
    bool needSort = false;
    bool needRemove = false;
    bool needControlList = false;
    std::shared_ptr<Layer> layer;
    std::vector<ControlRange> controls;
};

// Every number item of one effect, in item order.
template <typename F> void forEachNumberItem(const Effect::EffectBase& effect, F&& f) {
    for (Effect::EffectItem* item : effect.items()) {
        if (item->typeCode() != Effect::kItemNumber)
            continue;
        if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(item))
            f(*number);
    }
}

template <typename F> void Object::forEachNumberItem(F&& f) const {
    for (const auto& effect : effects)
        Edit::forEachNumberItem(*effect, f);
}

} // namespace Edit
