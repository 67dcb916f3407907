/*
 * Gives settings rows made of several controls their shared base: sizes from the style, painting
 * and layout of the parts, and the steps around a value change. For a change, recordOwnChange
 * prepares the section and its undo record, and tellItemChanged passes the event to the effect.
 * Two helpers supply display texts.
 */
#include "panes/RowParts.h"

#include "controls/WindowClient.h"
#include "core/SettingService.h"
#include "core/TranslateService.h"
#include "effect/EffectBase.h"
#include "timeline/EditService.h"
#include "timeline/UndoService.h"

#include <cassert>

namespace Component {

RowMetrics RowMetrics::read() {
    const Setting::SettingService* settings = Setting::SettingService::instance();
    assert(settings && "rows read their widths from the style");
    // A key whose value is no integer counts as 0.
    const auto width = [settings](const char* key) { return settings->layout.getValue(key).toIntOr(0); };
    return {width("SettingItemHeaderWidth"), width("SettingItemMarginWidth"), width("SettingItemHeight")};
}

// The metrics are read twice because the base class needs the height before the member exists.
PartsRow::PartsRow(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> effect,
                   Effect::EffectItem& item, std::shared_ptr<Edit::Object> object)
    : EffectItemControl(parent, std::move(effect), item, std::move(object), RowMetrics::read().rowHeight()),
      metrics(RowMetrics::read()), parts(*host().owner, depth(), &visibleRect(), &fullRect()) {
}

void PartsRow::procPaint() {
    const Window::Rect& area = visibleRect();
    if (area.width < 1 || area.height < 1)
        return;
    auto scope = beginDraw(area.x, area.y, area.x + area.width, area.y + area.height, true);
    for (Window::WindowControl* part : parts.controls)
        part->procPaint();
}

void PartsRow::procMove() {
    Window::WindowClient::layoutControls(parts);
}

int32_t PartsRow::contentX(int32_t x) const {
    return contentLayout(metrics.marginWidth).x + x;
}

// A width below 1 is measured back from the content's full width: with 300 available, -20 gives
// 280 and 0 gives 300.
int32_t PartsRow::contentWidth(int32_t width) const {
    return width < 1 ? contentLayout(metrics.marginWidth).width + width : width;
}

void PartsRow::recordOwnChange(Edit::UpdateSection& scope) {
    scope.notifyObject = true;
    scope.refreshTimeSetting = true;
    // Set before beginRecord, which receives the section. Without an undo service the section is
    // still filled in.
    scope.object = object();
    Undo::UndoService* undo = Undo::UndoService::instance();
    if (!undo)
        return;
    undo->beginRecord(scope);
    undo->add<Effect::EffectUndoUpdate>(effect());
}

void PartsRow::tellItemChanged(Edit::UpdateSection& scope) {
    if (!getItem()->notifies())
        return;
    Effect::EffectEventRecord record;
    record.kind = Effect::EffectEventRecord::kItemChanged;
    // The event only borrows the caller's section, which must outlive the handling.
    record.scope = &scope;
    record.object = object();
    record.firstEffect = effect();
    record.item = getItem();
    effect()->handleEvent(record);
}

std::u16string effectText(const std::u16string& text) {
    const Translate::TranslateService* translate = Translate::TranslateService::instance();
    if (!translate || !Translate::isEnabled())
        return text;
    return translate->translate(Translate::Map::Effect, text.c_str());
}

// Accepts both separators; a path ending in one gives an empty name.
std::u16string fileNameOf(const std::u16string& path) {
    const size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

} // namespace Component
