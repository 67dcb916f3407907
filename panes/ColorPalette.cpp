/*
 * Shows one palette as a square grid of colour cells and lets the user apply, replace, copy and
 * name them. Mouse moves set hoverCell_, and the click, the tip and the context menu act on that
 * cell and not on their own coordinates, so a move must come first. The pane receives chosen
 * colours and remembers the palette's name, while the palettes come from the effect service's
 * manager. Storing a colour saves the palette and then reloads the presets inside an edit scope.
 * Palettes are switched and created from a separate menu.
 */
#include "panes/ColorPalette.h"

#include "controls/ButtonText.h"
#include "controls/ToolTips.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/FileName.h"
#include "core/Log.h"
#include "core/SettingService.h"
#include "core/Text.h"
#include "core/TranslateService.h"
#include "effect/EffectService.h"
#include "effect/Palette.h"
#include "media/Color.h"
#include "media/TextFormat.h"
#include "panes/ColorSettingComponent.h"
#include "platform/ui/Menu.h"
#include "timeline/EditService.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <filesystem>
#include <optional>

namespace Component {

namespace {

constexpr int32_t kCursorHeight = 20;
// With a width or height below this only the background is painted, without cells.
constexpr int32_t kSmallest = 16;

// Rounded and held to the byte range, so 0.5 reads "128" and a channel above 1 reads "255".
std::u16string byteText(float channel) {
    return System::toWideString(std::to_string(std::clamp(std::lround(channel * 255.0f), 0L, 255L)));
}

// Inside an edit scope, so that everything that draws preset colours draws again.
void refreshPresets(const std::function<void(Effect::PaletteManager&)>& change,
                    Effect::PaletteManager& palettes) {
    Edit::EditService* edit = Edit::EditService::instance();
    // Without an edit service the change is still made; only the requests to draw again fall away.
    if (!edit) {
        change(palettes);
        return;
    }
    Edit::UpdateSection scope = edit->beginUpdate();
    scope.refreshTimeSetting = true;
    scope.notifyObject = true;
    change(palettes);
    scope.end();
}

bool fileExists(const std::u16string& path) {
    std::error_code error;
    // The error_code form does not throw when the file system cannot answer; it returns false, so
    // such a path counts as absent.
    return std::filesystem::exists(std::filesystem::path(path), error);
}

} // namespace

// The name becomes part of a file path in createPalette, so separators and two dots in a row are
// refused: "a/b" and "a..b" fail, "a.b" passes.
bool isPaletteName(const std::u16string& name) {
    return !name.empty() && name.find_first_of(u"/\\") == std::u16string::npos &&
           name.find(u"..") == std::u16string::npos;
}

EffectColorPaletteControl::EffectColorPaletteControl(Window::ControlHost& host,
                                                     EffectColorSettingComponent& pane)
    : WindowControlRenderTarget(host, 0, 0, 0, 0), pane_(pane) {
    receivesContextMenu = true;
    setPalette(pane_.selectPalette);
}

Effect::PaletteManager& EffectColorPaletteControl::manager() {
    Effect::EffectService* registry = Effect::EffectService::instance();
    assert(registry && "palettes come from the effect service");
    return registry->palettes();
}

// An unknown name falls back to the first palette of the menu list. With an empty list palette_
// becomes null, which the other methods have to test for, and the pane keeps the name it had.
void EffectColorPaletteControl::setPalette(const std::u16string& name) {
    const std::vector<Effect::PaletteDefine*> list = manager().getPaletteMenuList();
    const auto found = std::find_if(list.begin(), list.end(), [&name](const Effect::PaletteDefine* define) {
        return define->palette->name == name;
    });
    if (found != list.end())
        palette_ = (*found)->palette;
    else
        palette_ = list.empty() ? nullptr : list.front()->palette;
    // Records the palette really shown, which after a fallback is not the one asked for. The
    // constructor passes this very string as name, so name must not be read after the assignment.
    if (palette_)
        pane_.selectPalette = palette_->name;
}

void EffectColorPaletteControl::onMouseMove(int32_t x, int32_t y) {
    const Window::Rect& rect = fullRect();
    // A position equal to the width would give kColumns, one past the last column, so the result
    // is clamped. The divisor is at least 1 because the control starts with no width. The grid is
    // square, so rows use kColumns as well.
    const int32_t column = std::clamp(x * kColumns / std::max(rect.width, 1), 0, kColumns - 1);
    const int32_t row = std::clamp(y * kColumns / std::max(rect.height, 1), 0, kColumns - 1);
    const int32_t cell = column + kColumns * row;
    if (cell == hoverCell_)
        return;
    hoverCell_ = cell;
    procPaint();
}

void EffectColorPaletteControl::onMouseLeave() {
    // While the context menu is open the cell stays marked, although the pointer has left for the
    // menu; the menu's closing callback comes back here.
    if (menuOpen_)
        return;
    hoverCell_ = -1;
    procPaint();
}

void EffectColorPaletteControl::onLButtonDown(int32_t, int32_t) {
    if (hoverCell_ < 0 || !palette_)
        return;
    pane_.setColor(palette_->entries.at(size_t(hoverCell_)).color);
    pane_.applyColor();
}

std::u16string EffectColorPaletteControl::cellTip() const {
    // An empty text means there is nothing to show, and onMouseHover then opens no tip.
    if (hoverCell_ < 0 || !palette_)
        return {};
    const Effect::PaletteEntry& entry = palette_->entries.at(size_t(hoverCell_));
    std::u16string tip;
    if (!entry.name.empty())
        tip = Translate::translateText(u"プリセット名") + u" : " + entry.name + u"\n";
    tip += Translate::translateText(u"パレット") + u" : " + palette_->name;
    tip += u"\nR : " + byteText(entry.color[0]) + u"\nG : " + byteText(entry.color[1]) + u"\nB : " +
           byteText(entry.color[2]);
    return tip;
}

void EffectColorPaletteControl::onMouseHover() {
    const std::u16string tip = cellTip();
    if (!tip.empty())
        Window::ToolTips::showAtCursor(mouseService().cursorPos(), kCursorHeight, tip, 0);
}

// Expects palette_ to be set and the entry to be changed in memory already. Saving comes before
// reloading, so that the presets are rebuilt with the new colour in place.
void EffectColorPaletteControl::storeEntry() {
    manager().savePalette(*palette_);
    refreshPresets([](Effect::PaletteManager& palettes) { palettes.reloadPresetColor(); }, manager());
    procPaint();
}

void EffectColorPaletteControl::onContextMenu(int32_t, int32_t) {
    Window::PopupMenu menu;
    // Away from any cell, or without a palette, the pane's own window menu appears instead.
    if (hoverCell_ < 0 || !palette_) {
        pane_.appendWindowMenu(menu);
        menu.show();
        return;
    }
    const size_t i = size_t(hoverCell_);
    Effect::PaletteEntry& entry = palette_->entries.at(i);
    // The handlers refer to an entry inside this palette. Capturing shown, even where the handler
    // does not use it, keeps that entry alive if palette_ is replaced before the handler runs.
    const std::shared_ptr<Effect::Palette> shown = palette_;
    menu.insertItem(u"現在の色を登録", [this, &entry, shown] {
        entry.color = pane_.currentColor();
        storeEntry();
    });
    menu.insertSeparator();
    // The copied colour is kept in the pane and not in this control's palette, so it can be pasted
    // after switching to another one.
    menu.insertItem(u"コピー", [this, &entry, shown] { pane_.copiedColor = entry.color; });
    menu.insertItem(u"貼り付け", [this, &entry, shown] {
        entry.color = pane_.copiedColor;
        storeEntry();
    });
    menu.insertSeparator();
    // Passes the index and not the entry, since setPresetName finds the entry in palette_ by
    // itself.
    menu.insertItem(u"プリセット名を設定", [this, i] {
        setPresetName(int32_t(i));
        procPaint();
    });
    const Window::MenuItem clear = menu.insertItem(u"プリセット名を解除", [this, i, shown] {
        manager().updatePalette(*shown, i, std::nullopt);
        procPaint();
    });
    // Only a named entry has a name to take away.
    clear.menu->setItemEnabled(clear.id, !entry.name.empty());
    // Raised before the menu opens, or the pointer's leaving would clear the marked cell. When the
    // menu closes, the flag is lowered first, because onMouseLeave does nothing while it is up.
    menuOpen_ = true;
    menu.show([this] {
        menuOpen_ = false;
        onMouseLeave();
    });
}

void EffectColorPaletteControl::selectPalette() {
    Window::PopupMenu menu;
    for (const Effect::PaletteDefine* define : manager().getPaletteMenuList()) {
        // The handler takes a copy of the name and lets setPalette look it up again, so it does
        // not depend on the define still existing when the entry is clicked.
        const std::u16string name = define->palette->name;
        const Window::MenuItem item = menu.insertItem(name, [this, name] {
            System::Log::info("Component::EffectColorPaletteControl::selectPalette", u"change palette : %s",
                              name.c_str());
            setPalette(name);
            procPaint();
        });
        item.menu->setItemChecked(item.id, name == pane_.selectPalette);
    }
    menu.insertSeparator();
    menu.insertItem(u"新しいパレットを作成", [this] {
        createPalette();
        procPaint();
    });
    menu.show();
}

void EffectColorPaletteControl::createPalette() {
    // Declared outside the loop, so that a refused name is handed to the dialog again. Cancelling
    // the name or declining to overwrite ends the method with nothing created.
    std::u16string name;
    std::u16string path;
    for (;;) {
        if (!pane_.dialogs.askPaletteName(name))
            return;
        // A name that would leave the palettes' folder is asked again.
        if (!isPaletteName(name))
            continue;
        // The path serves the existence test alone; savePalette is given the name. expand replaces
        // the variable in the string itself.
        path = u"%Default%/" + name + u".palette";
        System::FileName::expand(path);
        if (fileExists(path) && !pane_.dialogs.confirm(u"同名のパレットが存在しています\n上書きしますか？"))
            return;
        break;
    }
    System::Log::info("Component::EffectColorPaletteControl::createPalette", u"create palette : %s",
                      name.c_str());
    // The new palette starts with the colours now shown but without their preset names, so it does
    // not bring a second entry for each name. Without a palette the entries keep their defaults.
    std::vector<Effect::PaletteEntry> entries(Effect::Palette::kSize);
    for (size_t i = 0; palette_ && i < entries.size() && i < palette_->entries.size(); ++i)
        entries[i].color = palette_->entries[i].color;
    manager().savePalette(Effect::Palette(name, std::move(entries)));
    refreshPresets([](Effect::PaletteManager& palettes) { palettes.reloadPalette(); }, manager());
    // Has to follow the reload: setPalette searches the manager's list, and a name not yet in it
    // would select the first palette instead.
    setPalette(name);
}

void EffectColorPaletteControl::setPresetName(int32_t index) {
    if (!palette_)
        return;
    const size_t i = size_t(index);
    const std::u16string current = palette_->entries.at(i).name;
    std::u16string name = current;
    std::u16string label;
    std::vector<std::u16string> labels;
    // One pass finds the label of the entry's present preset and gathers the labels in use,
    // without empty ones and each once, in menu order, for the dialog to offer.
    for (const Effect::PresetColorDefine* preset : manager().getPresetColorMenuList()) {
        if (preset->name == current && !current.empty())
            label = preset->label;
        if (!preset->label.empty() && std::find(labels.begin(), labels.end(), preset->label) == labels.end())
            labels.push_back(preset->label);
    }
    // Searches the current list at each call and keeps no pointer, because the update further down
    // may change the list between two calls.
    const auto presetNamed = [](const std::u16string& wanted) -> Effect::PresetColorDefine* {
        for (Effect::PresetColorDefine* preset : manager().getPresetColorMenuList()) {
            if (preset->name == wanted)
                return preset;
        }
        return nullptr;
    };
    for (;;) {
        if (!pane_.dialogs.askPresetName(name, label, labels))
            return;
        // A name the palette file cannot hold would be dropped unsaid; it is asked again.
        if (!Effect::PaletteManager::isValidColorName(name))
            continue;
        // A free name, or the entry's own unchanged one, needs no question. Declining the question
        // asks for the name again, unlike createPalette, which then gives up.
        if (!presetNamed(name) || name == current)
            break;
        if (pane_.dialogs.confirm(
                Translate::translateText(u"同名のプリセットが存在しています\n変更しますか？")))
            break;
    }
    // A share of its own keeps the palette alive through the update, even if palette_ is changed
    // meanwhile.
    const std::shared_ptr<Effect::Palette> shown = palette_;
    // An empty name unnames the entry.
    const std::optional<std::u16string> given = name.empty() ? std::nullopt : std::optional(name);
    refreshPresets([&](Effect::PaletteManager& palettes) { palettes.updatePalette(*shown, i, given); },
                   manager());
    // Looked up after the update, since a new name has a preset only from then on. When none is
    // found, the label is not stored.
    if (Effect::PresetColorDefine* preset = presetNamed(name)) {
        preset->label = label;
        // The name is in the palette's file already; the label goes to the settings file with it, so that
        // an end without the exit's write keeps them together.
        Setting::writeSettingDocument();
    }
}

void EffectColorPaletteControl::procPaint() {
    const Window::Rect& rect = fullRect();
    if (rect.width < 1 || rect.height < 1)
        return;
    auto scope = beginDraw(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height, true);
    fillRectangle(resources().brush(Window::BrushSlot::Grouping));
    const int32_t w = rect.width, h = rect.height;
    if (w < kSmallest || h < kSmallest || !palette_)
        return;
    Resource::TextFormat& small = pane_.formats()[Resource::TextFormatList::ControlSmall];
    const int32_t lineHeight = int32_t(std::ceil(small.getLineHeight()));
    const int32_t cellHeight = h / kColumns;
    for (int32_t r = 0; r < kColumns; ++r) {
        for (int32_t c = 0; c < kColumns; ++c) {
            const Effect::PaletteEntry& entry = palette_->entries.at(size_t(c + kColumns * r));
            // Multiplying before dividing spreads the leftover pixels over the grid, and each
            // cell's right edge is the next one's left. With, say, 8 columns and a width of 100
            // the edges fall at 0, 12, 25, 37 and so on.
            const int32_t left = c * w / kColumns, right = (c + 1) * w / kColumns;
            const int32_t top = r * h / kColumns, bottom = (r + 1) * h / kColumns;
            const auto& rgba = entry.color;
            // Starting one pixel in leaves a line of the background between the cells.
            fillRect(left + 1, top + 1, right, bottom,
                     Media::SolidColorBrush(Canvas::Color{rgba[0], rgba[1], rgba[2], 1.0f}));
            if (entry.name.empty())
                continue;
            // A name is written only where the cell is higher than two lines of small text; a
            // lower cell gets a frame to show that it is named. With a line height of 14, a cell
            // of 28 has the frame and one of 29 the text.
            if (cellHeight <= 2 * lineHeight) {
                const float g = contrastGrey(rgba);
                // The fifth point repeats the first, which closes the frame.
                const Canvas::Point frame[5] = {{left + 2.5f, top + 2.5f},
                                                {right - 1.5f, top + 2.5f},
                                                {right - 1.5f, bottom - 1.5f},
                                                {left + 2.5f, bottom - 1.5f},
                                                {left + 2.5f, top + 2.5f}};
                drawPath(frame, 5, Media::SolidColorBrush(Canvas::Color{g, g, g, 1.0f}), 1.75f, nullptr);
                continue;
            }
            const auto layout = Resource::TextLayout::create(small, entry.name);
            // The strip is as high as the laid out text, rounded up, plus one pixel: a height of
            // 14.2 above a bottom of 100 starts it at 84.
            const int32_t stripTop =
                bottom - int32_t(std::ceil(Resource::TextLayout::getMetrics(*layout).height)) - 1;
            fillRect(left + 1, stripTop, right, bottom,
                     Media::SolidColorBrush(Canvas::Color{0.0f, 0.0f, 0.0f, 128.0f / 255.0f}));
            // A nested draw over the strip alone, so the text is placed relative to the strip; it
            // ends with this pass of the loop.
            auto strip = beginDraw(left + 1, stripTop, right, bottom, false);
            drawTextLayout(*layout, 1.0f, 0.0f, resources().brush(Window::BrushSlot::Text));
        }
    }
    if (hoverCell_ < 0)
        return;
    // Undoes the column plus kColumns times row of onMouseMove. The mark is drawn after the loop
    // so that no neighbouring cell paints over it.
    const int32_t c = hoverCell_ % kColumns, r = hoverCell_ / kColumns;
    const int32_t left = c * w / kColumns + 2, top = r * h / kColumns + 2;
    const int32_t right = (c + 1) * w / kColumns - 1, bottom = (r + 1) * h / kColumns - 1;
    drawRectangle(left, top, right, bottom, resources().brush(Window::BrushSlot::AnchorEdge), 3, nullptr);
    drawRectangle(left, top, right, bottom, resources().brush(Window::BrushSlot::AnchorHover), 2, nullptr);
}

} // namespace Component
