#pragma once

#include "controls/ButtonControl.h"
#include "controls/ButtonInput.h"
#include "controls/ButtonText.h"
#include "controls/ButtonTextClear.h"
#include "controls/ButtonTextIcon.h"
#include "controls/RectControl.h"
#include "controls/TextControl.h"
#include "effect/EffectItem.h"
#include "panes/RowParts.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Effect {
class EffectItemColor;
class EffectItemFile;
} // namespace Effect

namespace Media {
struct RGB8;
}

namespace Component {

// What the colour setting pane offers the colour rows' edit icon: taking an item to edit. The pane
// provides it while it lives; without it the icon does nothing. UI thread only.
class ColorSettingLink {
public:
    virtual ~ColorSettingLink() = default;
    // The pane edits the item of the object's effect, with the same item of the other selected objects.
    virtual void editColor(const std::shared_ptr<Edit::Object>& object,
                           const std::shared_ptr<Effect::EffectBase>& effect,
                           Effect::EffectItemColor& item) = 0;
};

// The grey of a swatch's outline: the colour's luma moved 0.66 away from it, held to [0.2, 0.8].
float swatchOutlineGrey(uint8_t red, uint8_t green, uint8_t blue);

// Whether a text typed into the hex field may stand for the colour: six hexadecimal digits, or nothing
// for a colour that may be left unset.
bool isColorText(const std::u16string& text, bool optional);

// A colour parameter: presets from the name button, six hexadecimal digits typed (one undo step per
// typing run), a pixel picked from the screen, and a swatch with the RGB values. UI thread only.
class EffectItemColorControl : public PartsRow {
public:
    EffectItemColorControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> effect,
                           Effect::EffectItem& item, std::shared_ptr<Edit::Object> object,
                           Resource::TextFormatList& formats = Control::paneFormats());
    ~EffectItemColorControl() override;

    void updateValue() override;
    void joinFocusGroup(const std::shared_ptr<Control::EditFocusGroup::Members>& group) override;
    // The end of a screen pick: the picked colour, or null when the pick was cancelled.
    void onPickColor(const Platform::Ui::Rgb* color) override;

    // One undo step: the colour into this item and the matching items of the selection; none changes
    // nothing and only shows the item again.
    void setColor(std::optional<Media::RGB8> color);
    // A typed text, inside a typing run; false for a text that stands for no colour.
    bool setColorText(const std::u16string& text);
    // Makes the row the target of the next screen click.
    void startPick();
    void openPresetMenu();

    Effect::EffectItemColor& item() const;
    bool picking() const { return picking_; }
    // The RGB values, or the pick prompt while picking.
    std::u16string rgbText() const;

    Control::TextIconButtonControl nameButton;
    Control::ButtonInputControl hexInput;
    Control::BitmapButtonControl pickButton;
    Control::RectControl swatch;
    Control::TextControl rgbLabel;

private:
    void paintSwatch(Control::RectControl& target);
    void endTyping();

    bool picking_ = false;
};

// A file parameter: the name button opens the file dialog, the field shows the file name and clears it.
// Only this row's own item changes. UI thread only.
class EffectItemFileControl : public PartsRow {
public:
    EffectItemFileControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> effect,
                          Effect::EffectItem& item, std::shared_ptr<Edit::Object> object,
                          Resource::TextFormatList& formats = Control::paneFormats());

    void updateValue() override;
    // One undo step; a path beginning with a file-name variable is stored expanded, an empty one clears.
    void updateFile(std::u16string_view path) override;
    void openFileDialog();
    // A button at the row's right end, as wide as the name button; the field makes room for it.
    void addButton(const std::u16string& label, std::function<void()> click);

    Effect::EffectItemFile& item() const;
    // The file name after the last '/' or '\', or without a file the item's empty-text or "未選択".
    std::u16string displayText() const;

    // True while the row's effect is the effect of the pane's selected block; the block sets it.
    std::function<bool()> inSelectedBlock;

    Control::TextButtonControl nameButton;
    Control::TextClearButtonControl field;
    // The effect's own button, or null.
    std::unique_ptr<Control::TextButtonControl> extraButton;

private:
    Resource::TextFormatList& formats_;
};

// The rows of colour and file items; null for the other kinds.
std::shared_ptr<EffectItemBaseControl>
makeColorFileRow(Component::EffectItemControlKind kind, Window::WindowControl& parent,
                 std::shared_ptr<Effect::EffectBase> effect, Effect::EffectItem& item,
                 std::shared_ptr<Edit::Object> object,
                 Resource::TextFormatList& formats = Control::paneFormats());

} // namespace Component
