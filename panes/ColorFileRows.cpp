/*
 * Puts colour and file parameters into rows of a settings pane and turns what the user does there
 * into edits of the item. A colour row edits by two paths: presets and finished screen picks go
 * through setColor as a closed edit, while hex typing opens a live edit, writes each accepted text
 * into the item and closes the edit when typing ends. The file row sends both the dialog's result
 * and the clear button through updateFile. The item holds the value, and updateValue brings the
 * controls back in line with it.
 */
#include "panes/ColorFileRows.h"

#include "controls/FileDialog.h"
#include "controls/ToolTips.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/Provider.h"
#include "core/Text.h"
#include "core/TextScan.h"
#include "core/TranslateService.h"
#include "effect/EffectBase.h"
#include "effect/EffectItems.h"
#include "effect/Palette.h"
#include "media/Color.h"
#include "panes/RegistryMenus.h"
#include "timeline/EditService.h"
#include "timeline/EditTargets.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>

namespace Component {

namespace {

constexpr char16_t kInvalidValue[] = u"値が不正です";

// Looked up at each click and not stored, because the pane that provides it can come and go while
// the row lives. Callers test for null.
ColorSettingLink* colorSettingLink() {
    return System::findService<ColorSettingLink>();
}

// For the typing path, which has no UpdateSection in hand to carry refreshColorSetting as setColor
// has.
void refreshColorPane() {
    if (Edit::ColorSettingView* pane = System::findService<Edit::ColorSettingView>())
        pane->refreshColorSetting();
}

// Without a translate service, or with translation off, the given text comes back as it is, so the
// message still appears.
std::u16string messageText(const char16_t* text) {
    const Translate::TranslateService* translate = Translate::TranslateService::instance();
    if (!translate || !Translate::isEnabled())
        return text;
    return translate->translate(Translate::Map::Message, text);
}

// RGB8::parse reports a bad text by throwing invalid_argument; that becomes an empty result here,
// so the exception does not run out through the input control's callback.
std::optional<Media::RGB8> parseColor(const std::u16string& text) {
    try {
        return Media::RGB8::parse(text);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

// Without a colour the channels get those of a default RGB8 and unset is raised, so a reader has
// to test unset before using the channels. With a colour unset is lowered, which is how an unset
// item becomes set again.
void writeColor(Effect::EffectItemColor& item, std::optional<Media::RGB8> color) {
    const Media::RGB8 rgb = color.value_or(Media::RGB8{});
    item.red = rgb.r;
    item.green = rgb.g;
    item.blue = rgb.b;
    item.unset = !color;
}

} // namespace

float swatchOutlineGrey(uint8_t red, uint8_t green, uint8_t blue) {
    const float luma = (0.299f * red + 0.587f * green + 0.114f * blue) / 255.0f;
    const float grey = luma < 0.5f ? luma + 0.66f : luma - 0.66f;
    return std::clamp(grey, 0.2f, 0.8f);
}

bool isColorText(const std::u16string& text, bool optional) {
    if (text.empty())
        return optional;
    // Exactly six characters: "FFF" and "#FF0000" already fail on their sizes of 3 and 7.
    return text.size() == 6 && std::all_of(text.begin(), text.end(), System::TextScan::isHexDigit<char16_t>);
}

// ---- colour ----

EffectItemColorControl::EffectItemColorControl(Window::WindowControl& parent,
                                               std::shared_ptr<Effect::EffectBase> effect,
                                               Effect::EffectItem& item, std::shared_ptr<Edit::Object> object,
                                               Resource::TextFormatList& formats)
    : PartsRow(parent, std::move(effect), item, std::move(object)),
      nameButton(parts, contentX(0), 0, metrics.headerWidth, kContentHeight, effectText(item.name()),
                 formats),
      hexInput(parts, contentX(metrics.headerWidth + metrics.marginWidth), 0, metrics.headerWidth,
               kContentHeight, formats),
      pickButton(parts, hexInput.layout.x + metrics.headerWidth + 2, 0, metrics.itemHeight, kContentHeight),
      swatch(parts, pickButton.layout.x + metrics.itemHeight + metrics.marginWidth, 0, metrics.itemHeight,
             kContentHeight),
      rgbLabel(parts, swatch.layout.x + metrics.itemHeight + metrics.marginWidth, 0, contentWidth(0),
               kContentHeight, u"", Control::TextControl::Left) {
    // item() later casts without a check, so a wrong kind of item is caught here, in builds with
    // asserts on.
    assert(dynamic_cast<Effect::EffectItemColor*>(&item) && "a colour row shows a colour item");
    rgbLabel.hitTestable = false;
    // The callbacks here capture a plain this, which holds because the controls are members and
    // die with the row.
    nameButton.clickCallback = [this](Control::ButtonControl&) { openPresetMenu(); };
    nameButton.icon = &resources().bitmap(Window::BitmapSlot::ColourCircles);
    nameButton.iconToolTipText = u"色を編集";
    nameButton.iconClickCallback = [this](Control::ButtonControl&) {
        if (ColorSettingLink* link = colorSettingLink())
            link->editColor(this->object(), this->effect(), this->item());
    };
    // The filter accepts an empty text for every kind of item, while setColorText and endTyping
    // apply the item's own rule. A required colour's field can so be emptied while typing, without
    // the item losing its colour.
    hexInput.filter = [](const std::u16string& text) { return isColorText(text, true); };
    hexInput.edit.setInputFilter(Control::InputFilters::hexDigit);
    // For an optional colour an empty field is a value of its own, and the placeholder says so.
    if (item.typeCode() == Effect::kItemOptionalColor)
        hexInput.placeholderText = effectText(u"未指定");
    hexInput.beginEditCallback = [this](Control::ButtonInputControl&) { beginLiveEdit(); };
    hexInput.changeCallback = [this](Control::ButtonInputControl& input) { setColorText(input.text()); };
    hexInput.endEditCallback = [this](Control::ButtonInputControl&) { endTyping(); };
    pickButton.bitmap = &resources().bitmap(Window::BitmapSlot::Eyedropper);
    pickButton.toolTipText = u"画面上から色を取得";
    pickButton.clickCallback = [this](Control::ButtonControl&) { startPick(); };
    swatch.onPaint = [this](Control::RectControl& target) { paintSwatch(target); };
    // Layout comes before the values, since updateValue ends in a paint.
    procMove();
    updateValue();
}

// The mouse service keeps a pointer to the row that waits for a pick, so a row that dies while
// picking must take itself out. The target is compared because another row may have become the
// target since, and its pick must go on.
EffectItemColorControl::~EffectItemColorControl() {
    if (picking_ && mouseService().colorPickTarget == this)
        mouseService().colorPickTarget = nullptr;
}

// The const_cast lets const methods such as rgbText reach the item; the row's constness does not
// extend to the item, which is handed out writable.
Effect::EffectItemColor& EffectItemColorControl::item() const {
    return static_cast<Effect::EffectItemColor&>(*const_cast<EffectItemColorControl*>(this)->getItem());
}

std::u16string EffectItemColorControl::rgbText() const {
    if (picking_)
        return messageText(u"マウスクリックで色を取得");
    // An unset colour gives an empty text; otherwise the channels are written as decimals, such as
    // "255,128,0".
    const Effect::EffectItemColor& color = item();
    if (color.unset)
        return {};
    return System::toWideString(std::to_string(color.red) + "," + std::to_string(color.green) + "," +
                                std::to_string(color.blue));
}

// Overwrites the hex field with the item's colour, so a typed text that was not accepted
// disappears here. Not for use while the user is typing.
void EffectItemColorControl::updateValue() {
    const Effect::EffectItemColor& color = item();
    const std::u16string hex =
        color.unset ? std::u16string() : Media::RGB8{color.red, color.green, color.blue}.toHexU16String();
    hexInput.setText(hex, true, false);
    rgbLabel.text = rgbText();
    procPaint();
}

void EffectItemColorControl::setColor(std::optional<Media::RGB8> color) {
    // A typing run still open is ended first, so the new colour becomes its own undo step and does
    // not join the run.
    endActiveLiveEdit();
    Edit::EditService* edit = Edit::EditService::instance();
    assert(edit && "rows edit through the edit service");
    Edit::UpdateSection scope = edit->beginUpdate();
    // What has to follow from the edit is entered in the section before the item changes, and
    // end() closes it only after the row shows the new value.
    scope.refreshSetting = true;
    scope.refreshColorSetting = true;
    scope.notifyObject = true;
    scope.refreshTimeSetting = true;
    scope.object = object();
    // An optional colour is therefore not unset by this method; an empty text given to
    // setColorText does that.
    if (color)
        setItemValue<Effect::EffectItemColor>(
            scope, [&color](Effect::EffectItemColor& target) { writeColor(target, color); });
    updateValue();
    scope.end();
}

// The text is checked completely before a live edit is opened, so a refused text such as "1A2B"
// starts no undo step and leaves item, label and swatch alone.
bool EffectItemColorControl::setColorText(const std::u16string& text) {
    const bool optional = item().typeCode() == Effect::kItemOptionalColor;
    if (!isColorText(text, optional))
        return false;
    std::optional<Media::RGB8> color;
    // An empty text gets this far only for an optional colour; color then stays empty and
    // writeColor marks the item unset.
    if (!text.empty()) {
        color = parseColor(text);
        if (!color)
            return false;
    }
    // Typing in the field has opened the live edit through beginEditCallback already; a call that
    // comes without it gets one opened here, which stays open after the return.
    if (!liveEditing())
        beginLiveEdit();
    changeLive<Effect::EffectItemColor>(
        [&color](Effect::EffectItemColor& target) { writeColor(target, color); });
    // Only the label and the swatch are renewed. Calling updateValue would set the text of the
    // field the user is still typing in.
    rgbLabel.text = rgbText();
    procPaint();
    refreshColorPane();
    return true;
}

void EffectItemColorControl::endTyping() {
    // A text that stands for no colour leaves the colour as it was, and says so.
    const bool bad = !isColorText(hexInput.edit.text(), item().typeCode() == Effect::kItemOptionalColor);
    // The text had to be judged before this point, because updateValue replaces it with the item's
    // colour.
    endLiveEdit();
    updateValue();
    if (bad)
        Window::ToolTips::showBeside(hexInput, kInvalidValue);
}

void EffectItemColorControl::joinFocusGroup(const std::shared_ptr<Control::EditFocusGroup::Members>& group) {
    hexInput.edit.join(group);
}

void EffectItemColorControl::startPick() {
    // Raised before the label is read, since rgbText chooses the prompt by this flag.
    picking_ = true;
    mouseService().startColorPick(*this);
    rgbLabel.text = rgbText();
    procPaint();
}

void EffectItemColorControl::onPickColor(const Platform::Ui::Rgb* color) {
    // Lowered first for both outcomes: updateValue, which setColor calls as well, reads rgbText
    // and would otherwise keep showing the prompt.
    picking_ = false;
    if (!color) {
        updateValue();
        return;
    }
    setColor(Media::RGB8{color->red, color->green, color->blue});
}

void EffectItemColorControl::openPresetMenu() {
    // The entries come from a filler set elsewhere; while there is none, no menu opens.
    const PresetColorMenuFiller& filler = presetColorMenuFiller();
    if (!filler)
        return;
    Window::PopupMenu menu;
    filler(menu, [this](const Effect::PresetColorDefine& preset) {
        // The first three floats make the colour; the fourth is dropped, as the row's item is
        // written with red, green and blue only.
        const std::array<float, 4>& rgba = preset.color;
        setColor(Media::RGB8::fromFloat(rgba[0], rgba[1], rgba[2]));
    });
    menu.show();
}

void EffectItemColorControl::paintSwatch(Control::RectControl& target) {
    const Effect::EffectItemColor& color = item();
    const int32_t w = target.fullRect().width, h = target.fullRect().height;
    // An unset colour is an empty grey frame, so it cannot be taken for a colour held in the
    // channels.
    if (color.unset) {
        const Media::SolidColorBrush frame(Canvas::Color{0.66f, 0.66f, 0.66f, 1.0f});
        target.drawRectangle(0, 0, w, h, frame, 1, nullptr);
        return;
    }
    const Media::SolidColorBrush fill(
        Canvas::Color{color.red / 255.0f, color.green / 255.0f, color.blue / 255.0f, 1.0f});
    // The fill keeps one pixel free on each side for the frame: in a swatch of 30 by 20 it runs
    // from 1, 1 to 29, 19.
    target.fillRect(1, 1, w - 1, h - 1, fill);
    const float grey = swatchOutlineGrey(color.red, color.green, color.blue);
    const Media::SolidColorBrush frame(Canvas::Color{grey, grey, grey, 1.0f});
    target.drawRectangle(0, 0, w, h, frame, 1, nullptr);
}

// ---- file ----

EffectItemFileControl::EffectItemFileControl(Window::WindowControl& parent,
                                             std::shared_ptr<Effect::EffectBase> effect,
                                             Effect::EffectItem& item, std::shared_ptr<Edit::Object> object,
                                             Resource::TextFormatList& formats)
    : PartsRow(parent, std::move(effect), item, std::move(object)),
      nameButton(parts, contentX(0), 0, metrics.headerWidth, kContentHeight, effectText(item.name()),
                 formats),
      field(parts, contentX(metrics.headerWidth + metrics.marginWidth), 0, contentWidth(0), kContentHeight,
            formats),
      formats_(formats) {
    assert(dynamic_cast<Effect::EffectItemFile*>(&item) && "a file row shows a file item");
    nameButton.clickCallback = [this](Control::ButtonControl&) { openFileDialog(); };
    field.clearPredicate = [this] { return !this->item().path.empty(); };
    field.clearCallback = [this] { updateFile(u""); };
    // hoverAction and inSelectedBlock are tested when the callbacks run, not here, so they may be
    // set after construction or left empty. An empty inSelectedBlock counts as not selected.
    field.hoverCallback = [this] {
        if (hoverAction)
            hoverAction();
    };
    field.backgroundBrushProvider = [this]() -> const Media::Brush& {
        const bool selected = inSelectedBlock && inSelectedBlock();
        return resources().brush(selected ? Window::BrushSlot::GroupingSelect : Window::BrushSlot::Grouping);
    };
    procMove();
    updateValue();
}

Effect::EffectItemFile& EffectItemFileControl::item() const {
    return static_cast<Effect::EffectItemFile&>(*const_cast<EffectItemFileControl*>(this)->getItem());
}

std::u16string EffectItemFileControl::displayText() const {
    const Effect::EffectItemFile& file = item();
    if (!file.path.empty())
        return fileNameOf(file.path);
    return effectText(file.emptyText ? file.emptyText : u"未選択");
}

void EffectItemFileControl::updateValue() {
    field.text = displayText();
    procPaint();
}

// The order makes the undo step: the change is recorded while the item still has its old path,
// then the path is set, and only then is the change announced.
void EffectItemFileControl::updateFile(std::u16string_view path) {
    endActiveLiveEdit();
    Edit::EditService* edit = Edit::EditService::instance();
    assert(edit && "rows edit through the edit service");
    Edit::UpdateSection scope = edit->beginUpdate();
    recordOwnChange(scope);
    item().setFilePath(path);
    tellItemChanged(scope);
    updateValue();
    scope.end();
}

// The room is one button and one margin: a header width of 80 and a margin of 4 give 84. The field
// is shortened by it, and the button starts that far from the right end, as the negative values
// count back from there. May be called once per row.
void EffectItemFileControl::addButton(const std::u16string& label, std::function<void()> click) {
    assert(!extraButton && "a file row has one button of its effect");
    const int32_t room = metrics.headerWidth + metrics.marginWidth;
    field.setLayout(contentX(room), 0, contentWidth(-room), kContentHeight);
    extraButton = std::make_unique<Control::TextButtonControl>(parts, -room, 0, metrics.headerWidth,
                                                               kContentHeight, effectText(label), formats_);
    // The callback calls click without testing it, so an empty function must not be passed.
    extraButton->clickCallback = [click = std::move(click)](Control::ButtonControl&) { click(); };
    procMove();
}

void EffectItemFileControl::openFileDialog() {
    // The dialog works on a copy, so cancelling leaves the item as it was. The copy also keeps the
    // view given to updateFile valid while the item's own path is replaced.
    std::u16string path = item().path;
    if (!Dialog::showOpenFileDialog(path, item().filter))
        return;
    updateFile(path);
}

// ---- maker ----

std::shared_ptr<EffectItemBaseControl>
makeColorFileRow(Component::EffectItemControlKind kind, Window::WindowControl& parent,
                 std::shared_ptr<Effect::EffectBase> effect, Effect::EffectItem& item,
                 std::shared_ptr<Edit::Object> object, Resource::TextFormatList& formats) {
    switch (kind) {
    case EffectItemControlKind::Color:
        return std::make_shared<EffectItemColorControl>(parent, std::move(effect), item, std::move(object),
                                                        formats);
    case EffectItemControlKind::File:
        return std::make_shared<EffectItemFileControl>(parent, std::move(effect), item, std::move(object),
                                                       formats);
    // Null tells the caller that the kind belongs to neither row; the effect and object passed by
    // value are released with the call.
    default:
        return nullptr;
    }
}

} // namespace Component
