#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Effect {
class EffectItem;
}

namespace Component {

class EffectItemBaseControl; // a row of the object setting pane

// The row kinds of the object setting pane; the pane makes the row control an item asks for.
enum class EffectItemControlKind {
    Integer,
    LayerRange,
    Scene,
    Check,
    CheckButton,
    Text,
    String,
    File,
    Color,
    Select,
    SelectButton,
    FontSelect,
    ComboFile,
    MaskSelect,
    Number,
    Button,
};

// Stand-in for an effect's block in the object setting pane, which the setting panes implement: it makes
// the row control of one kind for one item.
class EffectSetting {
public:
    virtual ~EffectSetting() = default;
    virtual std::shared_ptr<EffectItemBaseControl> makeItemControl(EffectItemControlKind kind,
                                                                   Effect::EffectItem& item) = 0;
};

} // namespace Component

namespace Effect {

// Item type codes. 17 is the figure choice that script directives make: it keeps its code and is read as
// 13 (isFigureSelect).
enum ItemCode : uint8_t {
    kItemInteger = 0,
    kItemNumber = 1,
    kItemCheck = 2,
    kItemCheckButton = 3,
    kItemText = 4,
    kItemString = 5,
    kItemFile = 6,
    kItemColor = 7,
    kItemSelect = 8,
    kItemSelectButton = 9,
    kItemPlayPosition = 10,
    kItemScene = 11,
    kItemLayerRange = 12,
    kItemFigureSelect = 13,
    kItemOptionalColor = 14,
    kItemMaskSelect = 15,
    kItemFontSelect = 16,
    kItemScriptFigure = 17,
    kItemButton = 18,
    kItemYUV = 19,
    kItemNumberGroup = 20,
    kItemCheckInteger = 21,
    kItemScriptRaw = 100,
    kItemScriptArray = 101,
    kItemHiddenInteger = 200,
};

constexpr bool isFigureSelect(uint8_t code) {
    return code == kItemFigureSelect || code == kItemScriptFigure;
}

using ItemList = std::vector<EffectItem*>;

// One typed parameter of an effect. Items are changed on the UI thread under the exclusive edit-model
// lock and read by the render threads under the shared lock; they never lock themselves.
class EffectItem {
public:
    // Appends the item to its effect's list; the list does not own it.
    EffectItem(ItemList& list, uint8_t code, std::u16string name);
    virtual ~EffectItem() = default;

    // Every class implements these; the argument is an item of the same class.
    virtual void assign(const EffectItem& source) = 0;
    virtual bool equals(const EffectItem& other) const = 0;
    virtual std::unique_ptr<EffectItem> clone() const = 0;
    virtual std::string toString() const = 0;
    virtual void fromString(std::string_view text) = 0;

    // A number that a script passed.
    virtual void fromNumberString(std::string_view text);
    // A value of an older object file under its (UTF-16) key.
    virtual void fromSboString(std::string_view value, std::u16string_view key,
                               std::u16string_view effectName, bool flag);
    // The row control in the setting pane, or none when the item has no row.
    std::shared_ptr<Component::EffectItemBaseControl> createControl(Component::EffectSetting& block);
    virtual const std::u16string* getFilePath() const { return nullptr; }
    virtual void setFilePath(std::u16string_view path);

    uint8_t typeCode() const { return code_; }
    const std::u16string& name() const { return name_; }
    // Whether an edit in the setting pane tells the effect (event 1); the effect's constructor sets it.
    bool notifies() const { return notify_; }
    void setNotify(bool notify) { notify_ = notify; }

protected:
    // Copies name and code without joining any effect's list (clones live on their own).
    EffectItem(const EffectItem&) = default;
    EffectItem& operator=(const EffectItem&) = delete;

    virtual std::optional<Component::EffectItemControlKind> controlKind() const { return std::nullopt; }

private:
    std::u16string name_;
    // Last, so that a derived class may put small fields in the room after them.
    uint8_t code_;
    bool notify_ = false;
};

// Makes an edit of each item in the setting pane tell its effect; for the effects' constructors.
void notifyOnEdit(std::initializer_list<EffectItem*> items);

// The error of an operation that a class does not implement.
[[noreturn]] void throwNotImplemented(const char* place);

} // namespace Effect
