#pragma once

#include "core/IniFile.h"
#include "timeline/Object.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace Edit {

class GroupNumberTable;
class ObjectList;
class Scene;

// Puts objects into layer slots, moves and resizes them. The operations only append and mark slots;
// the relayout at the end of the edit update scope sorts and cleans. UI thread, inside an update scope.
namespace LayerObjectManager {

// The largest layer number an object or layer may have.
constexpr int32_t kMaxLayer = 99999;

// Frame arithmetic runs in 64 bits; a result beyond the 32-bit frame range stops at its edge.
constexpr int32_t saturate(int64_t frame) {
    return static_cast<int32_t>(std::clamp<int64_t>(frame, INT32_MIN, INT32_MAX));
}

// The slot of a layer number; null for the shared empty slot, which is never marked.
LayerSlot* markableSlot(Scene& scene, int32_t layer);
// Marks the object's slot for the relayout's sort, and for its control list when the object is a control.
void markChanged(Scene& scene, const Object& object);

ObjectHandle& createObject(Scene& scene, std::u16string_view effectName, int32_t layer, int32_t start,
                           int32_t end);
ObjectHandle& addObject(Scene& scene, int32_t layer, int32_t start, int32_t end);
void moveObjectToLayer(Scene& scene, const ObjectHandle& object, int32_t layer);
void removeObject(LayerSlot& slot, const ObjectHandle& object);
void setObjectLength(Scene& scene, const ObjectHandle& object, int32_t length, bool moveStart);
void changeObjectLength(Scene& scene, const ObjectHandle& object, int32_t length);
void changeSectionLength(Scene& scene, const ObjectHandle& object, int32_t section, int32_t length);

// The frame ranges that objects take on each layer while one file is read, so that an object meeting
// another is found without going through every object of its layer. UI thread, one per file read.
class Occupancy {
public:
    // Whether [start, end] meets an object of the layer: one placed before the reading or one taken.
    bool meets(const Scene& scene, int32_t layer, int32_t start, int32_t end);
    void take(const Scene& scene, int32_t layer, int32_t start, int32_t end);

private:
    using Ranges = std::map<int32_t, int32_t>; // start -> end, never overlapping
    Ranges& rangesOf(const Scene& scene, int32_t layer);

    std::map<std::pair<const Scene*, int32_t>, Ranges> layers_;
};

// One object section of a project or alias file with its effect sections; the object is added to `scene`.
ObjectHandle loadObjectIniFile(Scene& scene, const System::IniFile& file, const std::string& section,
                               GroupNumberTable& groups, Occupancy& taken);

// Alias files. A one-object alias placed at `frame` of `layer`: its own length, or up to `defaultEnd`
// without a frame list. Without `allowShift` a taken range fails with "object overlap"; with it the
// object moves behind what it meets (shortened to the gap when it has no section points).
ObjectHandle loadObjectAliasFile(Scene& scene, const System::IniFile& file, int32_t layer, int32_t frame,
                                 int32_t defaultEnd, bool allowShift);
// One object section of a list alias, appended to the list as a copy outside any scene.
void pushObjectAliasFileToObjectList(const System::IniFile& file, const std::string& section,
                                     GroupNumberTable& groups, ObjectList& list);
// Every object of a list alias; one that fails or overlaps an earlier one is left out. The count of
// those left out.
int32_t loadObjectAliasList(const System::IniFile& file, ObjectList& list);
// A new object holding the effects of an effect alias, fitted into the gap at `frame`.
ObjectHandle loadObjectAliasFileEffect(Scene& scene, const System::IniFile& file, int32_t layer,
                                       int32_t frame, int32_t defaultEnd);

void saveObjectSection(System::IniFile::Save& out, const Object& object, const std::string& section,
                       int32_t sceneId, bool focus, GroupNumberTable& groups);

// Object lists.
void calcObjectListRange(ObjectList& list);
void pasteObjectList(ObjectList& list, int32_t layer, int32_t frame, bool focusFirst);
bool canPlaceObjectList(ObjectList& list, int32_t frameOffset, int32_t& layerOffset);
void insertObjectList(ObjectList& list, int32_t layerOffset, int32_t frameOffset, bool focusFirst);

} // namespace LayerObjectManager
} // namespace Edit
