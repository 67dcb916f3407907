#pragma once

#include "controls/ButtonText.h"
#include "controls/ListBox.h"
#include "controls/TextControl.h"
#include "effect/EffectItem.h"
#include "panes/RowParts.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Effect {
class EffectItemComboFile;
class EffectItemMaskSelect;
class EffectItemScene;
class EffectItemSelect;
} // namespace Effect

namespace Edit {
class UpdateSection;
}

namespace Window {
class PopupMenu;
}

namespace Component {

// One entry of a choice list: its value and its shown name.
struct ChoiceEntry {
    int32_t value;
    std::u16string name;
};

// The shown name of a value of a list, or the value itself, with one warning, for a stored value that the
// list lacks (an older or foreign file): the object still shows.
std::u16string choiceName(const std::vector<ChoiceEntry>& entries, int32_t value, const char* place);

// A row whose value is chosen from the shared drop-down list, opened from its list button. The wheel
// over the button moves the choice while this row's list is open. UI thread only.
class ChoiceListRow : public PartsRow {
public:
    // The list the rows open: the process's one, unless tests lend their own.
    static Window::ListBox& listBox();
    static Window::ListBox* lentListBox;

    // Closes the list when it is this row's: its entries call the row.
    ~ChoiceListRow() override;

    // Fills the shared list with the entries, the current one selected, and opens it under the button.
    void openList();
    // The list box is open and this row opened it.
    bool listOpen() const;
    // One undo step: the value (or the list's first entry for a value the list lacks) into this item and
    // the matching items of the other selected objects.
    virtual void selectIndex(int32_t value) = 0;
    virtual std::vector<ChoiceEntry> entries() const = 0;
    virtual int32_t currentValue() const = 0;

    Control::TextButtonWheelControl listButton;

protected:
    ChoiceListRow(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> effect,
                  Effect::EffectItem& item, std::shared_ptr<Edit::Object> object,
                  Resource::TextFormatList& formats = Control::paneFormats());
};

// The list of a select item's choices.
class SelectListRow : public ChoiceListRow {
public:
    void updateValue() override;
    void selectIndex(int32_t value) override;
    std::vector<ChoiceEntry> entries() const override;
    int32_t currentValue() const override;

    Effect::EffectItemSelect& item() const;

protected:
    using ChoiceListRow::ChoiceListRow;
};

// A label and the list of the item's choices.
class EffectItemSelectControl : public SelectListRow {
public:
    EffectItemSelectControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> effect,
                            Effect::EffectItem& item, std::shared_ptr<Edit::Object> object,
                            Resource::TextFormatList& formats = Control::paneFormats());

    Control::TextControl label;
};

// A font: the name button opens the font menu, the list shows the installed fonts.
class EffectItemFontSelectControl : public SelectListRow {
public:
    EffectItemFontSelectControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> effect,
                                Effect::EffectItem& item, std::shared_ptr<Edit::Object> object,
                                Resource::TextFormatList& formats = Control::paneFormats());

    void openFontMenu();

    Control::TextButtonControl nameButton;
};

// One button across the row that shows the choice and opens a menu of all choices; several share a line.
class EffectItemSelectButtonControl : public PartsRow {
public:
    EffectItemSelectButtonControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> effect,
                                  Effect::EffectItem& item, std::shared_ptr<Edit::Object> object,
                                  Resource::TextFormatList& formats = Control::paneFormats());

    void updateValue() override;
    void openMenu();
    // One undo step, as a list choice.
    void choose(int32_t value);

    Effect::EffectItemSelect& item() const;

    Control::TextButtonControl button;
};

// An entry of a list or a file: the name button opens the file dialog.
class EffectItemComboFileControl : public ChoiceListRow {
public:
    EffectItemComboFileControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> effect,
                               Effect::EffectItem& item, std::shared_ptr<Edit::Object> object,
                               Resource::TextFormatList& formats = Control::paneFormats());

    void updateValue() override;
    // The list entry; the file is dropped.
    void selectIndex(int32_t value) override;
    // One undo step; an empty path changes nothing.
    void updateFile(std::u16string_view path) override;
    std::vector<ChoiceEntry> entries() const override;
    int32_t currentValue() const override;
    void openFileDialog();

    Effect::EffectItemComboFile& item() const;
    std::u16string displayText() const;

    Control::TextButtonControl nameButton;
};

// A mask: a built-in figure from the list, or a file or a scene from the name button's menu. The linked
// check item shows only while a scene is the mask.
class EffectItemMaskSelectControl : public ChoiceListRow {
public:
    EffectItemMaskSelectControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> effect,
                                Effect::EffectItem& item, std::shared_ptr<Edit::Object> object,
                                Resource::TextFormatList& formats = Control::paneFormats());

    void updateValue() override;
    // The built-in figure; the file and the scene are dropped.
    void selectIndex(int32_t value) override;
    void updateFile(std::u16string_view path) override;
    std::vector<ChoiceEntry> entries() const override;
    int32_t currentValue() const override;
    void openSourceMenu();
    // One undo step: the scene when the project has it, else the first figure.
    void chooseScene(int32_t id);

    Effect::EffectItemMaskSelect& item() const;
    std::u16string displayText() const;

    Control::TextButtonControl nameButton;

private:
    // The linked item follows the source; when its visibility changed the pane is rebuilt.
    void updateLinkedItem(Edit::UpdateSection& scope);
};

// A scene of the project: the name button opens a menu of the scenes that can be used.
class EffectItemSceneControl : public PartsRow {
public:
    EffectItemSceneControl(Window::WindowControl& parent, std::shared_ptr<Effect::EffectBase> effect,
                           Effect::EffectItem& item, std::shared_ptr<Edit::Object> object,
                           Resource::TextFormatList& formats = Control::paneFormats());

    void updateValue() override;
    // Without a scene to offer, a hint at the pointer for three seconds and no menu.
    void openSceneMenu();
    // One undo step.
    void chooseScene(int32_t id);

    Effect::EffectItemScene& item() const;
    std::u16string displayText() const;

    Control::TextButtonControl nameButton;
    Control::TextControl sceneName;
};

// The scenes a row may point at, in display order: all but the root scene and the scene being edited.
std::vector<std::pair<int32_t, std::u16string>> usableScenes();

// The rows of choice items; null for the other kinds.
std::shared_ptr<EffectItemBaseControl>
makeChoiceRow(Component::EffectItemControlKind kind, Window::WindowControl& parent,
              std::shared_ptr<Effect::EffectBase> effect, Effect::EffectItem& item,
              std::shared_ptr<Edit::Object> object,
              Resource::TextFormatList& formats = Control::paneFormats());

} // namespace Component
