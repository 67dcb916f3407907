/*
 * Turns alias files into objects and effects and back, and asks the user for an alias name. The
 * readers for a single object check the layer, find room on it, place the object and then fill it
 * from the file's sections; the list reader builds its objects outside the scene and collects them
 * in an ObjectList. Bad input is reported by exception, and an object already placed is taken out
 * again first. The writers produce the section names the readers look for: Object, numbers from 0,
 * and Effect.0.
 */
#include "timeline/AliasFile.h"

#include "core/Error.h"
#include "core/File.h"
#include "core/FileName.h"
#include "core/Log.h"
#include "core/Number.h"
#include "core/Provider.h"
#include "effect/EffectBase.h"
#include "effect/EffectService.h"
#include "timeline/EffectManager.h"
#include "timeline/GroupNumberTable.h"
#include "timeline/LayerObjectManager.h"
#include "timeline/ObjectList.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace Edit {
namespace {

constexpr const char* kObjectPlace = "Edit::LayerObjectManager::loadObjectAliasFile";
constexpr const char* kListPlace = "Edit::LayerObjectManager::pushObjectAliasFileToObjectList";
constexpr const char* kEffectObjectPlace = "Edit::LayerObjectManager::loadObjectAliasFileEffect";

[[noreturn]] void fail(const char* place, const char* message) {
    throw System::Error::withNote(place, message);
}

// The "frame" list: start, section points, end. A missing key gives an empty list.
std::vector<int32_t> readFrameList(const System::IniFile::SectionRef& section, const char* place) {
    std::vector<int32_t> frames;
    const std::string_view text = section.findValue("frame").text;
    if (text.empty())
        return frames;
    // When no comma is left, comma - from is larger than the rest of the text and substr stops at
    // its end, so the last number needs no special case.
    for (size_t from = 0;;) {
        const size_t comma = text.find(',', from);
        const std::optional<int32_t> frame = System::Number::parseInt(text.substr(from, comma - from));
        if (!frame)
            fail(place, "invalid frame number list.");
        frames.push_back(*frame);
        if (comma == std::string_view::npos)
            return frames;
        from = comma + 1;
    }
}

int32_t readLayer(const System::IniFile::SectionRef& section, const char* place) {
    const int32_t layer = section.getValue("layer").toInt();
    if (layer < 0 || layer > LayerObjectManager::kMaxLayer)
        fail(place, "invalid layer number.");
    return layer;
}

// Creates the middle numbers of a frame list as section points, each moved by `offset`; they must be
// ascending and fit.
void createSections(Object& object, const std::vector<int32_t>& frames, int64_t offset, const char* place) {
    // Starting from the object's first frame makes a point on or before it fail. Lists with fewer
    // than three numbers create nothing, and i + 1 keeps an empty list from wrapping below zero.
    // Frames 100,130,200 with offset 400 give one point at 530.
    int32_t previous = object.start;
    for (size_t i = 1; i + 1 < frames.size(); ++i) {
        const int32_t frame = LayerObjectManager::saturate(frames[i] + offset);
        if (frame <= previous || !object.canCreateSection(frame))
            fail(place, "invalid frame number list.");
        object.createSection(frame, nullptr);
        previous = frame;
    }
}

// Moves [start, end] behind every object that covers its start and cuts its end at the next object:
// the range lands at the first free frame and shrinks to fit the gap.
void fitIntoGap(const LayerSlot& slot, int32_t& start, int32_t& end) {
    // Range 100-180 with objects at 90-120 and 150-200: the first covers 100, so the range becomes
    // 121-201; the second starts behind 121, so the end is cut to 149. The walk relies on the
    // slot's objects being in frame order.
    for (auto at = slot.lowerBoundObject(start); at != slot.objects.end(); ++at) {
        const Object& object = **at;
        if (object.start <= start) {
            const int64_t length = int64_t(end) - start;
            start = LayerObjectManager::saturate(int64_t(object.end) + 1);
            end = LayerObjectManager::saturate(start + length);
            continue;
        }
        if (end >= object.start)
            end = object.start - 1;
        return;
    }
}

// Moves [start, end] behind every object it meets, keeping its length.
void moveIntoGap(const LayerSlot& slot, int32_t& start, int32_t& end) {
    for (auto at = slot.lowerBoundObject(start); at != slot.objects.end(); ++at) {
        const Object& object = **at;
        if (start < object.start && end < object.start)
            return;
        // Range 100-180 with objects at 90-120 and 150-200 first becomes 121-201, still meets the
        // second object and ends at 201-281. The gap 121-149 is passed over because the length is
        // not cut.
        const int64_t length = int64_t(end) - start;
        start = LayerObjectManager::saturate(int64_t(object.end) + 1);
        end = LayerObjectManager::saturate(start + length);
    }
}

// Takes a placed object out of its slot again after a failure.
void takeBack(Scene& scene, const ObjectHandle& object) {
    // The layer is read before it becomes -1, the value editTargets takes as no longer in the
    // scene.
    LayerObjectManager::removeObject(scene.getLayer(object->layer), object);
    object->layer = -1;
}

} // namespace

void Object::loadEffectAliasFile(const System::IniFile& file, const Effect::EffectBase* anchor) {
    const Effect::EffectService* service = effectService ? effectService : Effect::EffectService::instance();
    // Sections are read as Effect.0, Effect.1 and so on up to the first empty one; after a gap in
    // the numbers the rest is not read. An empty Effect.0 is an error, not an empty result.
    for (int32_t e = 0;; ++e) {
        const System::IniFile::SectionRef section = file.findSection("Effect", e);
        if (section.section->empty()) {
            if (e == 0)
                fail("Edit::Object::loadEffectAliasFile", "no effect defined.");
            return;
        }
        const std::u16string name = section.getValue("effect.name").toString();
        if (!service)
            fail("Edit::Object::loadEffectAliasFile", "singleton instance not created.");
        EffectManager::EffectHandle* effect =
            EffectManager::setEffectByDefine(*this, service->findEffect(name));
        (*effect)->loadIniSectionParameter(section);
        // The file may hold values for a different number of sections than this object has, so
        // they are fitted after reading; a count of 2 section points gives 3.
        EffectManager::resizeItemValues(**effect, sectionPointCount() + 1);
        if (anchor)
            EffectManager::moveEffectTo(*this, **effect, anchor);
    }
}

namespace LayerObjectManager {

ObjectHandle loadObjectAliasFile(Scene& scene, const System::IniFile& file, int32_t layer, int32_t frame,
                                 int32_t defaultEnd, bool allowShift) {
    // An object with default flags saved without a frame list leaves the section without keys.
    if (file.sections().find("Object") == file.sections().end())
        fail(kObjectPlace, "no object section.");
    const System::IniFile::SectionRef section = file.findSection("Object");
    if (layer < 0 || layer > kMaxLayer)
        fail(kObjectPlace, "invalid layer number.");
    const std::vector<int32_t> frames = readFrameList(section, kObjectPlace);
    int32_t start = frame;
    int32_t end = defaultEnd;
    // The file gives the length, the caller the place: 100,130,200 at frame 500 ends at 600. Equal
    // first and last numbers still give a distance of 1, and a list with fewer than two numbers
    // keeps defaultEnd.
    if (frames.size() >= 2)
        end = saturate(int64_t(frame) + std::max<int64_t>(int64_t(frames.back()) - frames.front(), 1));
    if (!allowShift) {
        if (scene.getLayer(layer).findNearestObject(start, end))
            throw std::runtime_error("object overlap");
    } else if (frames.size() < 3) {
        // With fewer than three numbers there are no points inside, so the range may shrink.
        // Otherwise the full length is kept, because points could fall outside a shortened object.
        fitIntoGap(scene.reserveLayer(layer), start, end);
    } else {
        moveIntoGap(scene.reserveLayer(layer), start, end);
    }
    if (start < 0 || start > end)
        fail(kObjectPlace, "invalid frame number list.");
    // From here the object is on its layer, so a failure below must take it out before the
    // exception goes on.
    const ObjectHandle object = addObject(scene, layer, start, end);
    try {
        object->loadObjectFlags(section);
        // The offset comes from start, not from frame, because the placing may have moved the
        // object: with start 500 and a first number of 100, the point 130 goes to 530.
        if (!frames.empty())
            createSections(*object, frames, int64_t(start) - frames.front(), kObjectPlace);
        object->loadEffectIniFile(file, "Object");
    } catch (...) {
        takeBack(scene, object);
        throw;
    }
    return object;
}

void pushObjectAliasFileToObjectList(const System::IniFile& file, const std::string& sectionName,
                                     GroupNumberTable& groups, ObjectList& list) {
    const System::IniFile::SectionRef section = file.findSection(sectionName);
    const int32_t layer = readLayer(section, kListPlace);
    const std::vector<int32_t> frames = readFrameList(section, kListPlace);
    if (frames.size() < 2)
        fail(kListPlace, "not enough frame number list.");
    if (frames.front() < 0 || frames.front() > frames.back())
        fail(kListPlace, "invalid frame number list.");
    // The object stays outside the scene, with the layer and frames of the file. Adding its clone
    // to the list is the last step, so an earlier failure leaves the list as it was.
    const ObjectHandle object = Object::create(layer, frames.front(), frames.back());
    object->loadObjectFlags(section);
    createSections(*object, frames, 0, kListPlace);
    // Group 0 means no group. Other numbers go through a table that the sections of one file
    // share.
    if (const int32_t group = section.findValue("group").toIntOr(0); group != 0)
        object->setGroup(groups.groupOf(group));
    object->loadEffectIniFile(file, sectionName);
    Object::clone(list, object);
}

int32_t loadObjectAliasList(const System::IniFile& file, ObjectList& list) {
    GroupNumberTable groups;
    // Per layer, the ranges taken so far (start -> end), which never overlap.
    std::map<int32_t, std::map<int32_t, int32_t>> taken;
    int32_t leftOut = 0;
    for (int32_t n = 0;; ++n) {
        const std::string name = std::to_string(n);
        if (file.findSection(name).section->empty())
            return leftOut;
        try {
            pushObjectAliasFileToObjectList(file, name, groups, list);
        } catch (const std::exception&) {
            // No object was added for this section, so going on to list.objects.back() would look
            // at an earlier one.
            ++leftOut;
            continue;
        }
        const Object& object = *list.objects.back();
        std::map<int32_t, int32_t>& ranges = taken[object.layer];
        // The taken ranges do not overlap, so comparing with the last one that starts at or before
        // the new end is enough. With 0-50 and 100-150 taken, 40-80 is compared with 0-50 and left
        // out since 50 >= 40, while 60-80 is kept. Of two overlapping objects the earlier section
        // wins.
        const auto after = ranges.upper_bound(object.end);
        if (after != ranges.begin() && std::prev(after)->second >= object.start) {
            list.objects.pop_back();
            ++leftOut;
            continue;
        }
        ranges.emplace(object.start, object.end);
    }
}

ObjectHandle loadObjectAliasFileEffect(Scene& scene, const System::IniFile& file, int32_t layer,
                                       int32_t frame, int32_t defaultEnd) {
    if (layer < 0 || layer > kMaxLayer)
        fail(kEffectObjectPlace, "invalid layer number.");
    int32_t start = frame;
    int32_t end = defaultEnd;
    // An effect alias has no frame list and so no inner points, which is why the range may be cut.
    fitIntoGap(scene.reserveLayer(layer), start, end);
    if (start < 0 || start > end)
        fail(kEffectObjectPlace, "invalid frame number list.");
    const ObjectHandle object = addObject(scene, layer, start, end);
    try {
        object->loadEffectAliasFile(file, nullptr);
    } catch (...) {
        takeBack(scene, object);
        throw;
    }
    return object;
}

} // namespace LayerObjectManager

namespace AliasFile {

std::u16string aliasPath(std::u16string_view name, std::u16string_view extension) {
    // The name must already be usable as a file name, which askAliasName sees to. Name "glow" with
    // extension "effect" gives %Alias%/glow.effect before expansion.
    std::u16string path = u"%Alias%/";
    path.append(name).append(u".").append(extension);
    System::FileName::expand(path);
    return path;
}

namespace {

System::IniFile::Save openAlias(const std::u16string& path) {
    System::Log::verbose("Edit::AliasFile::save", u"saveFile : %s", path.c_str());
    return System::IniFile::Save(path);
}

} // namespace

void saveObjectAlias(const std::u16string& path, const Object& object, bool withFrameList) {
    System::IniFile::Save out = openAlias(path);
    // Written even when no keys follow, because the loader recognises a single object by this
    // section.
    out.writeSection("Object");
    if (withFrameList)
        object.saveFrameList(out);
    object.saveObjectFlags(out);
    object.saveEffectSections(out, "Object");
    out.commit();
}

void saveObjectListAlias(const std::u16string& path, const std::vector<ObjectHandle>& objects) {
    System::IniFile::Save out = openAlias(path);
    GroupNumberTable groups;
    // The numbers run without gaps, as loadObjectAliasList stops at the first empty section.
    for (size_t n = 0; n < objects.size(); ++n)
        LayerObjectManager::saveObjectSection(out, *objects[n], std::to_string(n), 0, false, groups);
    out.commit();
}

void saveEffectAlias(const std::u16string& path, const Effect::EffectBase& effect) {
    System::IniFile::Save out = openAlias(path);
    out.writeSection("Effect.0");
    effect.saveIniSectionParameter(out);
    out.commit();
}

std::optional<AliasDialog::Answer> askAliasName(const std::u16string& title, const std::u16string& name,
                                                const std::vector<std::u16string>& labels) {
    AliasDialog* dialog = System::findService<AliasDialog>();
    if (!dialog)
        return std::nullopt;
    std::u16string problem;
    std::u16string shown = name;
    for (;;) {
        std::optional<AliasDialog::Answer> answer = dialog->askAlias(title, shown, labels, problem);
        // A cancelled dialog has no name to test, so that check comes first.
        if (!answer || System::File::isSafeFileName(answer->name))
            return answer;
        problem = u"エイリアス名にファイル名として使えない文字が含まれています";
        shown = answer->name;
    }
}

} // namespace AliasFile
} // namespace Edit
