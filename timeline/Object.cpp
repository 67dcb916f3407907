/*
 * Holds timeline objects with their section points, the groups that link them and the per-layer
 * lists they are searched in. Section points are stored as ascending offsets from start, while
 * point() gives absolute frames, with start as point 0 and end after the last. Items with one
 * value per point follow the same numbering, so an edit of the points edits their values too.
 * Groups know their members by bare pointer, which setGroup and the destructor keep current. The
 * slot lookups are binary searches and need sorted lists without overlaps.
 */
#include "timeline/Object.h"

#include "effect/EffectService.h"
#include "effect/MovementBase.h"
#include "timeline/EffectManager.h"
#include "timeline/Scene.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace Edit {
namespace {

// UI thread only.
uint64_t serialCounter = 0;

// An item that keeps one value per point: its movement leaves the count to the object and it does not
// treat the object as one section. Its number of values cannot tell: without section points the fixed two
// values look like one per point.
bool isPerPoint(const Effect::EffectItemNumber& item) {
    return !item.movement->fixesValueCount() && !(item.flags & Effect::kFlagIgnoreSections);
}

} // namespace

std::u16string oneLineName(std::u16string_view text) {
    std::u16string name;
    name.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue; // CR LF is one break
        name += text[i] == u'\r' || text[i] == u'\n' ? u' ' : text[i];
    }
    return name;
}

// ---- Group ----

std::vector<std::shared_ptr<Object>> Group::getObjects(const Scene& scene) const {
    std::vector<std::shared_ptr<Object>> result;
    for (const Object* member : members) {
        if (member->layer == -1)
            continue;
        // The members are bare pointers, so the shared handle has to come from the scene, through
        // the object that covers the member's start.
        const ObjectHandle& found =
            scene.getLayer(member->layer).findNearestObject(member->start, member->start);
        if (found)
            result.push_back(found);
    }
    // Members are kept unordered; callers that take them in turn get the timeline's order.
    std::sort(result.begin(), result.end(), [](const ObjectHandle& left, const ObjectHandle& right) {
        return std::pair(left->layer, left->start) < std::pair(right->layer, right->start);
    });
    return result;
}

// ---- Object ----

Object::Object(int32_t layer, int32_t start, int32_t end)
    : effectService(Effect::EffectService::instance()), serial(++serialCounter), start(start), end(end),
      layer(layer) {
}

Object::~Object() {
    // Without this the group would keep a dangling pointer.
    if (group)
        group->members.erase(this);
}

ObjectHandle Object::create(int32_t layer, int32_t start, int32_t end) {
    return std::make_shared<Object>(layer, start, end);
}

const ObjectHandle& Object::empty() {
    static const ObjectHandle none;
    return none;
}

void Object::copyContent(const Object& source) {
    clipping = source.clipping;
    camera = source.camera;
    sections = source.sections;
    EffectManager::copyEffectList(source, *this);
}

int32_t Object::point(int32_t k) const {
    if (k <= 0)
        return start;
    if (k > sectionPointCount())
        return end;
    return start + sections[k - 1];
}

int32_t Object::getSectionIndex(int32_t frame) const {
    // The index is the number of points at or before the frame, so a frame on a point belongs to
    // the section it opens. With start 100 and offsets 10 and 20, frame 110 gives 1; a frame
    // before the start gives 0.
    const int64_t offset = int64_t(frame) - start;
    return static_cast<int32_t>(std::upper_bound(sections.begin(), sections.end(), offset,
                                                 [](int64_t value, int32_t entry) { return value < entry; }) -
                                sections.begin());
}

bool Object::hasSplittableSection(int32_t frame) const {
    for (int32_t k = getSectionIndex(frame); k <= sectionPointCount(); ++k) {
        // A width of 2 is the least that leaves a frame strictly between two points.
        if (point(k + 1) - point(k) >= 2)
            return true;
    }
    return false;
}

bool Object::canCreateSection(int32_t frame) const {
    const int32_t k = getSectionIndex(frame);
    return point(k) < frame && frame < point(k + 1);
}

void Object::createSection(int32_t frame, const Effect::ValueOverrides* splitValues) {
    const int32_t count = sectionPointCount();
    int32_t k2 = getSectionIndex(frame);
    // A section too narrow for a new point is passed over in favour of a later one; when none is
    // wide enough, nothing changes.
    while (k2 <= count && point(k2 + 1) - point(k2) < 2)
        ++k2;
    if (k2 > count)
        return;
    const int32_t base = point(k2);
    const int32_t next = point(k2 + 1);
    // The new point stays strictly inside the section. Between 100 and 110, frame 105 is kept, 100
    // becomes 101 and 110 becomes 109.
    const int32_t q = std::min(frame > base ? frame : base + 1, next - 1);
    sections.insert(sections.begin() + k2, q - start);
    forEachNumberItem([&](Effect::EffectItemNumber& item) {
        if (isPerPoint(item))
            item.insertValue(k2, splitValues);
    });
}

void Object::deleteSectionPoint(int32_t n) {
    const int32_t count = sectionPointCount();
    if (n < 1 || n > count)
        return;
    sections.erase(sections.begin() + (n - 1));
    forEachNumberItem([&](Effect::EffectItemNumber& item) {
        if (!isPerPoint(item))
            return;
        // Value 0 belongs to the start, so point n owns value n, although its offset sits at n -
        // 1.
        item.values.erase(item.values.begin() + item.clampValueIndex(n));
    });
}

bool Object::splitAt(int32_t frame, Object& left, Object& right,
                     const Effect::ValueOverrides* splitValues) const {
    // A cut at the start would leave the left side without a frame; a cut at the end leaves the
    // right side exactly one.
    if (frame <= start || frame > end)
        return false;
    for (Object* side : {&left, &right}) {
        side->layer = layer;
        side->start = start;
        side->end = end;
        side->copyContent(*this);
    }
    // Both sides are still full copies here, so the values at frame - 1 and frame are read from
    // the uncut course. They go into the left side's last value and the right side's first, which
    // the deletions below leave in place.
    const int32_t count = sectionPointCount();
    const Effect::ValueOverrides leftValues =
        EffectManager::getItemValues(left, frame - 1, false, splitValues);
    const Effect::ValueOverrides rightValues = EffectManager::getItemValues(right, frame, false, splitValues);
    left.forEachNumberItem([&](Effect::EffectItemNumber& item) {
        if (const auto found = leftValues.find(&item); found != leftValues.end() && isPerPoint(item))
            item.storeValue(found->second.value, count + 1);
    });
    right.forEachNumberItem([&](Effect::EffectItemNumber& item) {
        if (const auto found = rightValues.find(&item); found != rightValues.end() && isPerPoint(item))
            item.storeValue(found->second.value, 0);
    });
    // Runs from the last point down, so a deletion does not renumber the points still to be
    // visited. Points that would coincide with the new end or the new start go as well.
    for (int32_t k = count; k >= 1; --k) {
        const int32_t pk = point(k);
        if (pk >= frame - 1)
            left.deleteSectionPoint(k);
        if (pk <= frame)
            right.deleteSectionPoint(k);
    }
    left.end = frame - 1;
    right.start = frame;
    // Offsets now count from the new start. Cutting 0 to 99 with points 30 and 60 at frame 50
    // leaves point 30 on the left, and 60 becomes offset 10 on the right.
    for (int32_t& offset : right.sections)
        offset += start - frame;
    return true;
}

void Object::removeEffect(const std::shared_ptr<Effect::EffectBase>& effect) {
    if (effects.empty())
        return;
    if (effects.front() != effect) {
        std::erase(effects, effect);
        return;
    }
    // The front effect goes only when it and the next one are both filters, so that the next can
    // take its place; otherwise the list stays as it is.
    const bool filterOnTop = effects.size() >= 2 && effect->kind() == Effect::kKindFilter &&
                             effects[1]->kind() == Effect::kKindFilter;
    if (!filterOnTop)
        return;
    EffectManager::moveEffectDown(*this, *effect);
    std::erase(effects, effect);
}

void Object::setGroup(std::shared_ptr<Group> newGroup) {
    // Leaving comes before joining, so passing the current group again ends with the object still
    // a member, and null just ungroups it.
    if (group)
        group->members.erase(this);
    group = std::move(newGroup);
    if (group)
        group->members.insert(this);
}

// ---- LayerSlot ----

LayerSlot::LayerSlot(int32_t index) : layer(std::make_shared<Layer>(index)) {
}

LayerSlot& LayerSlot::empty() {
    static LayerSlot slot(-1);
    return slot;
}

LayerSlot::Objects::const_iterator LayerSlot::lowerBoundObject(int32_t frame) const {
    // Being sorted by end as well as by start holds only while objects do not overlap.
    return std::partition_point(objects.begin(), objects.end(),
                                [frame](const ObjectHandle& object) { return object->end < frame; });
}

LayerSlot::Objects::const_iterator LayerSlot::upperBoundObject(int32_t frame) const {
    return std::partition_point(objects.begin(), objects.end(),
                                [frame](const ObjectHandle& object) { return object->start <= frame; });
}

const ObjectHandle& LayerSlot::findObject(int32_t frame) const {
    const auto found = lowerBoundObject(frame);
    // In a gap the search lands on the object behind it: with 0 to 9 and 20 to 29, frame 15 finds
    // the second, whose start rules it out.
    if (found != objects.end() && (*found)->start <= frame)
        return *found;
    return Object::empty();
}

const ObjectHandle& LayerSlot::findNearestObject(int32_t lo, int32_t hi) const {
    auto position = lowerBoundObject(lo);
    // Among the objects meeting lo to hi, the one with an edge closest to this middle wins, and
    // the earlier one on a tie. For 0 to 20 the middle is 10, so 0 to 8 at distance 2 beats 13 to
    // 30 at distance 3.
    const int32_t mid = static_cast<int32_t>((int64_t(lo) + hi) / 2);
    const ObjectHandle* best = &Object::empty();
    int64_t bestDistance = 2147483647;
    for (; position != objects.end() && (*position)->start <= hi; ++position) {
        const int64_t d = std::min(std::llabs(int64_t((*position)->end) - mid),
                                   std::llabs(int64_t((*position)->start) - mid));
        if (d < bestDistance) {
            best = &*position;
            bestDistance = d;
        }
    }
    return *best;
}

std::shared_ptr<Layer> LayerSlot::detachLayer() {
    const int32_t index = layer->index;
    // Holders of the old layer see -1 from now on, while the slot goes on with a new layer under
    // the same index.
    layer->index = -1;
    layer = std::make_shared<Layer>(index);
    return layer;
}

} // namespace Edit
