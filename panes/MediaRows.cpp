/*
 * Ties the setting rows of movie, file and waveform effects to the effects behind them. Each bind
 * call looks up the row of an item in the block, checks that it has the expected type and does
 * nothing if it is absent. The callbacks it installs hold a reference or pointer to the effect, so
 * the effect must outlive the row. The menus are filled when they open, so their check marks show
 * the state at that moment.
 */
#include "panes/MediaRows.h"

#include "controls/WindowMenu.h"
#include "panes/ColorFileRows.h"
#include "panes/EffectBlock.h"
#include "panes/NumberRow.h"
#include "panes/SettingComponent.h"
#include "panes/ValueRows.h"
#include "platform/ui/Menu.h"

#include <array>
#include <utility>
#include <vector>

namespace Component {

namespace {

void fillChoices(Window::BaseMenu& menu, const std::vector<Effect::YuvMenu::Entry>& entries,
                 Effect::MovieLoad& movie, bool colorSpace) {
    // The callback keeps the index, not the entry, so it stays valid after the list of choices is
    // gone.
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto index = int32_t(i);
        const Window::MenuItem item = menu.insertItem(
            entries[i].text, [&movie, colorSpace, index] { movie.chooseYuv(colorSpace, index); });
        Window::BaseMenu::setRadioItem(item);
        item.menu->setItemChecked(item.id, entries[i].checked);
    }
}

// Null when the block is not an EffectBlock or has no such row. A dynamic_cast of null is null
// again, so callers need just one test after casting.
EffectItemBaseControl* rowOf(EffectSetting& block, const Effect::EffectItem& item) {
    auto* shown = dynamic_cast<EffectBlock*>(&block);
    return shown ? shown->findItemControl(item) : nullptr;
}

} // namespace

void showPositionsByFrame(EffectItemNumberControl& row, const Effect::MovieLoad& movie) {
    // The row lives in the block that holds the movie.
    const Effect::MovieLoad* source = &movie;
    // The first function turns the stored seconds into the shown frame, the second turns an
    // entered frame back; the last argument makes one step one frame.
    row.setValueMap(
        [source](double seconds, bool fromZero) { return source->positionToFrame(seconds, fromZero); },
        [source](double frame, bool fromZero) { return source->frameToPosition(frame, fromZero); }, 1.0);
}

void addYuvButton(EffectItemFileControl& row, Effect::MovieLoad& movie) {
    row.addButton(u"YUVの設定", [&movie] {
        Window::PopupMenu menu;
        fillYuvMenu(menu, movie);
        menu.show();
    });
}

void fillYuvMenu(Window::BaseMenu& menu, Effect::MovieLoad& movie) {
    const Effect::YuvMenu choices = movie.yuvMenu();
    Window::BaseMenu spaces(menu, u"YUV色空間");
    fillChoices(spaces, choices.colorSpaces, movie, true);
    Window::BaseMenu ranges(menu, u"YUVレンジ");
    fillChoices(ranges, choices.ranges, movie, false);
    // Disables the whole range submenu, found by its place in the parent, rather than its single
    // entries.
    menu.menu().setEnabledAt(menu.findSubMenu(ranges), choices.rangesEnabled);
}

void fillPresetMenu(Window::BaseMenu& menu, Effect::WaveImageInput& wave) {
    // The index into kPresets is also what choosePreset takes, so the menu follows the table's
    // order.
    for (size_t i = 0; i < Effect::WaveImageInput::kPresets.size(); ++i)
        menu.insertItem(Effect::WaveImageInput::kPresets[i].name, [&wave, i] { wave.choosePreset(i); });
}

void MediaRowBindings::bindFrameMap(EffectSetting& block, Effect::MovieLoad& movie) {
    auto* shown = dynamic_cast<EffectBlock*>(&block);
    // With the option off, the row stays as it is, without a map to frames.
    if (!shown || shown->pane().options.displayPositionByFrame == 0)
        return;
    if (auto* row = dynamic_cast<EffectItemNumberControl*>(shown->findItemControl(movie.position)))
        showPositionsByFrame(*row, movie);
}

void MediaRowBindings::bindYuvButton(EffectSetting& block, Effect::MovieLoad& movie) {
    if (auto* row = dynamic_cast<EffectItemFileControl*>(rowOf(block, movie.file)))
        addYuvButton(*row, movie);
}

void MediaRowBindings::bindToolTip(EffectSetting& block, Effect::EffectBase&,
                                   const Effect::EffectItem& item) {
    // The row's own effect is the one that owns the item.
    if (EffectItemBaseControl* row = rowOf(block, item))
        row->bindAction();
}

void MediaRowBindings::bindPresetButton(EffectSetting& block, Effect::WaveImageInput& wave) {
    auto* button = dynamic_cast<EffectItemButtonControl*>(rowOf(block, wave.preset));
    // Without the preset button the two switches keep their own layout as well.
    if (!button)
        return;
    button->button().clickCallback = [&wave](Control::ButtonControl&) {
        Window::PopupMenu menu;
        fillPresetMenu(menu, wave);
        menu.show();
    };
    // Each span ends where the next begins, as fractions of the line: at a width of 300 the
    // borders fall at about 100 and 200.
    const std::array<std::pair<const Effect::EffectItem*, std::pair<double, double>>, 3> spans = {{
        {&wave.preset, {0.0, 0.333}},
        {&wave.spectrum, {0.333, 0.666}},
        {&wave.mirror, {0.666, 1.0}},
    }};
    for (const auto& [item, span] : spans) {
        // Each row is looked up on its own, so a missing switch does not stop the other rows from
        // being placed.
        if (EffectItemBaseControl* row = rowOf(block, *item)) {
            row->startFraction = span.first;
            row->endFraction = span.second;
        }
    }
}

} // namespace Component
