#include "panes/SectionGauge.h"

#include "controls/WindowMenu.h"
#include "core/Log.h"
#include "core/Text.h"
#include "panes/EffectItemControl.h"
#include "panes/SettingComponent.h"
#include "platform/ui/Menu.h"
#include "timeline/EditCommand.h"
#include "timeline/EditService.h"
#include "timeline/Object.h"
#include "timeline/UndoService.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <limits>

namespace Component {

namespace {

// How far from a point the pointer still takes it.
constexpr int32_t kHitPixels = 8;

int32_t clampToInt32(int64_t value) {
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Hundredths of a second of a frame count.
int64_t hundredths(int64_t frames, int32_t rate, int32_t scale) {
    assert(rate > 0 && "a scene has a positive frame rate");
    return frames * scale * 100 / rate;
}

const char16_t* signOf(int64_t value) {
    return value < 0 ? u"-" : u"";
}

std::u16string sceneTime(int64_t frames, int32_t rate, int32_t scale) {
    const int64_t t = hundredths(frames, rate, scale);
    const int64_t a = std::llabs(t);
    return System::String::format(u"%s%02d:%02d:%02d.%02d", signOf(t), int(a / 360000), int(a / 6000 % 60),
                                  int(a / 100 % 60), int(a % 100));
}

} // namespace

int32_t GaugeTrack::frameToPixel(int32_t frame) const {
    const int64_t offset = int64_t(frame) - start;
    if (offset < 0 || offset >= length)
        return -1;
    if (width - 1 < 1 || length - 1 < 1)
        return 0;
    return int32_t(offset * (width - 1) / (length - 1));
}

int32_t GaugeTrack::pixelToFrame(int32_t x) const {
    if (width - 1 < 1 || length - 1 < 1)
        return start;
    const int64_t along = (int64_t(x) - marginX) * (int64_t(length) - 1) + width / 2;
    return clampToInt32(start + along / (width - 1));
}

int32_t GaugeTrack::clampedFrame(int32_t x) const {
    return std::clamp(pixelToFrame(x), start, clampToInt32(int64_t(start) + length - 1));
}

int32_t gaugePointFrame(int32_t start, int32_t end, const std::vector<int32_t>& offsets, int32_t point) {
    if (point <= 0)
        return start;
    if (point > int32_t(offsets.size()))
        return clampToInt32(int64_t(end) + 1);
    return clampToInt32(int64_t(start) + offsets[size_t(point - 1)]);
}

int32_t gaugeSectionAt(int32_t start, const std::vector<int32_t>& offsets, int32_t frame) {
    const int64_t offset = int64_t(frame) - start;
    return int32_t(std::upper_bound(offsets.begin(), offsets.end(), offset) - offsets.begin());
}

int32_t gaugeHitPoint(const GaugeTrack& track, int32_t end, const std::vector<int32_t>& offsets, int32_t x) {
    const int32_t frame = track.pixelToFrame(x);
    const int32_t section = gaugeSectionAt(track.start, offsets, frame);
    const int64_t first = gaugePointFrame(track.start, end, offsets, section);
    const int64_t second = gaugePointFrame(track.start, end, offsets, section + 1);
    const bool takeSecond = second - frame < frame - first;
    const int64_t candidate = takeSecond ? second : first;
    if (candidate < track.pixelToFrame(x - kHitPixels) || candidate > track.pixelToFrame(x + kHitPixels))
        return -1;
    return takeSecond ? section + 1 : section;
}

std::vector<int32_t> evenSectionOffsets(int64_t length, int32_t points) {
    std::vector<int32_t> offsets;
    offsets.reserve(size_t(std::max(points, 0)));
    for (int64_t k = 1; k <= points; ++k)
        offsets.push_back(int32_t(k * length / (int64_t(points) + 1)));
    return offsets;
}

std::u16string gaugeDuration(int64_t frames, int32_t rate, int32_t scale) {
    const int64_t t = hundredths(frames, rate, scale);
    const int64_t a = std::llabs(t);
    return System::String::format(u"%s%02d:%02d.%02d", signOf(t), int(a / 6000), int(a / 100 % 60),
                                  int(a % 100));
}

std::u16string gaugePointToolTip(int32_t frame, int32_t start, int32_t rate, int32_t scale) {
    const std::u16string scene = sceneTime(frame, rate, scale);
    const std::u16string object = gaugeDuration(int64_t(frame) - start, rate, scale);
    return System::String::format(u"%s ( %s )", scene.c_str(), object.c_str());
}

SectionMenuState sectionMenuState(const Edit::Object& object, int32_t cursor, int32_t currentPoint,
                                  int32_t sectionCount, int32_t hoveredSection, int32_t sectionViewMode) {
    SectionMenuState state;
    state.canCreate = object.canCreateSection(cursor);
    state.canDelete = currentPoint >= 1 && currentPoint <= object.sectionPointCount();
    state.canSpaceEvenly = sectionCount >= 2;
    state.selectedSection = hoveredSection;
    if (state.selectedSection < 0 && sectionViewMode == kSectionShown)
        state.selectedSection = currentPoint;
    return state;
}

void appendSectionMenu(Window::PopupMenu& menu, SettingComponent& pane, int32_t cursor,
                       int32_t hoveredSection) {
    if (const std::shared_ptr<Edit::Object> object = pane.object()) {
        const SectionMenuState state = sectionMenuState(*object, cursor, pane.currentPoint, pane.sectionCount,
                                                        hoveredSection, pane.options.sectionViewMode);
        const auto add = [&menu](const char16_t* text, bool enabled, std::function<void()> action) {
            const Window::MenuItem item = menu.insertItem(text, std::move(action));
            item.menu->setItemEnabled(item.id, enabled);
        };
        const int32_t point = pane.currentPoint;
        add(u"カーソル位置に中間点を追加", state.canCreate,
            [object, cursor] { Edit::EditCommand::createSection(object, cursor); });
        add(u"中間点を削除", state.canDelete,
            [object, point] { Edit::EditCommand::deleteSection(object, point); });
        menu.insertSeparator();
        add(u"中間点を均等配置", state.canSpaceEvenly, [object] { changeSectionSpaceEvenly(object); });
        const int32_t section = state.selectedSection;
        add(u"選択区間の長さを変更", section >= 0,
            [object, section] { Edit::EditCommand::changeSectionLength(object, section); });
        menu.insertSeparator();
    }
    pane.appendWindowMenu(menu);
}

void changeSectionSpaceEvenly(const std::shared_ptr<Edit::Object>& object) {
    Edit::EditService* edit = Edit::EditService::instance();
    assert(edit && object && "the gauge spaces the shown object's points");
    EffectItemControl::endActiveLiveEdit();
    System::Log::info("Edit::EditCommand::changeSectionSpaceEvenly", "change section space evenly");
    Edit::UpdateSection scope = edit->beginUpdate();
    scope.layoutObjects = scope.resetSectionGauge = scope.refreshTimeSetting = scope.notifyObject = true;
    scope.object = object;
    Undo::UndoService* undo = Undo::UndoService::instance();
    assert(undo && "edits record undo steps");
    undo->beginRecord(scope);
    undo->add<Edit::ObjectUndoUpdate>(object);
    const int64_t length = int64_t(object->end) - object->start + 1;
    object->sections = evenSectionOffsets(length, object->sectionPointCount());
    scope.end();
}

} // namespace Component
