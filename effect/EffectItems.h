#pragma once

#include "effect/EffectItem.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Edit {
struct ObjectFrame;
}

namespace Effect {

class EffectItemNumber;

// Whole number; also the base of the layer-range item and the hidden "音声付き" flag (code 200).
class EffectItemInteger : public EffectItem {
public:
    EffectItemInteger(ItemList& list, std::u16string name, int32_t value, int32_t defaultValue,
                      int32_t minimum, int32_t maximum, const char16_t* unit = nullptr, bool visible = true,
                      uint8_t code = kItemInteger);

    void assign(const EffectItem& source) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    void fromString(std::string_view text) override;

    int32_t value;
    int32_t defaultValue;
    int32_t minimum;
    int32_t maximum;
    const char16_t* unit; // shown after the row's value, or null
    bool visible;
    const char16_t* zeroText = nullptr; // shown by the row instead of the value 0, or null

protected:
    std::optional<Component::EffectItemControlKind> controlKind() const override;
};

// How many following layers a control object acts on ("対象レイヤー数").
class EffectItemLayerRange : public EffectItemInteger {
public:
    EffectItemLayerRange(ItemList& list, std::u16string name, int32_t value, int32_t defaultValue,
                         int32_t minimum, int32_t maximum);
    std::unique_ptr<EffectItem> clone() const override;

protected:
    std::optional<Component::EffectItemControlKind> controlKind() const override;
};

class EffectItemCheck : public EffectItem {
public:
    EffectItemCheck(ItemList& list, std::u16string name, bool value, bool visible = true,
                    uint8_t code = kItemCheck);

    void assign(const EffectItem& source) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    void fromString(std::string_view text) override;

    bool value;
    bool visible;

protected:
    std::optional<Component::EffectItemControlKind> controlKind() const override;
};

// Toggle button (bold and italic of the text object); always has its row.
class EffectItemCheckButton : public EffectItemCheck {
public:
    EffectItemCheckButton(ItemList& list, std::u16string name, bool value, bool visible = true);
    std::unique_ptr<EffectItem> clone() const override;

protected:
    std::optional<Component::EffectItemControlKind> controlKind() const override;
};

// Check box of script effects whose value scripts read as a number.
class EffectItemCheckInteger : public EffectItemCheck {
public:
    EffectItemCheckInteger(ItemList& list, std::u16string name, bool value, bool visible = true);
    std::unique_ptr<EffectItem> clone() const override;
};

// Multi-line text. Outside a difference record both lengths are 0.
class EffectItemText : public EffectItem {
public:
    EffectItemText(ItemList& list, std::u16string name, std::u16string text = {});

    void assign(const EffectItem& source) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    void fromString(std::string_view text) override;
    void fromSboString(std::string_view value, std::u16string_view key, std::u16string_view effectName,
                       bool flag) override;

    // Reduces two items to the part where their texts differ, for the undo record of a text edit.
    static void makeDifference(EffectItemText& a, EffectItemText& b);

    std::u16string text;
    uint32_t prefixLength = 0;
    uint32_t suffixLength = 0;

protected:
    std::optional<Component::EffectItemControlKind> controlKind() const override;
};

// One-line string (code 5) and the raw and array strings of script effects (100, 101).
class EffectItemString : public EffectItem {
public:
    EffectItemString(ItemList& list, std::u16string name, std::u16string text = {},
                     uint8_t code = kItemString);

    void assign(const EffectItem& source) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    void fromString(std::string_view text) override;

    std::u16string text;

protected:
    std::optional<Component::EffectItemControlKind> controlKind() const override;
};

class EffectItemFile : public EffectItem {
public:
    EffectItemFile(ItemList& list, std::u16string name, const char16_t* filter,
                   std::u16string_view path = {});

    void assign(const EffectItem& source) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    void fromString(std::string_view text) override;
    const std::u16string* getFilePath() const override { return &path; }
    void setFilePath(std::u16string_view newPath) override;

    const char16_t* filter; // file-type filter list of the open dialog
    std::u16string path;
    const char16_t* emptyText = nullptr; // what the row shows without a file, or null for the usual text
    uint64_t controlWord = 0;            // used by the row control

protected:
    std::optional<Component::EffectItemControlKind> controlKind() const override;
};

class EffectItemColor;

// The colour that the extended colour setting ("拡張色設定") gives a colour item in the current frame. The
// built-in filters provide it while that filter class is registered; the render threads call it.
class ColorOverride {
public:
    virtual ~ColorOverride() = default;
    virtual std::array<uint8_t, 3> overrideColor(const Edit::ObjectFrame& frame,
                                                 const EffectItemColor& item) const = 0;
};

// Colour (code 7) and colour that may be left unset (code 14).
class EffectItemColor : public EffectItem {
public:
    EffectItemColor(ItemList& list, std::u16string name, uint8_t red, uint8_t green, uint8_t blue,
                    bool unset = false, uint8_t code = kItemColor);

    void assign(const EffectItem& source) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    void fromString(std::string_view text) override;
    void fromNumberString(std::string_view text) override;
    void fromSboString(std::string_view value, std::u16string_view key, std::u16string_view effectName,
                       bool flag) override;

    // Red, green, blue and alpha in 0..1.
    std::array<float, 4> getValue() const;
    // The same at a frame. While `overridden` (an enabled extended colour setting acts on the object) the
    // colour that the provided ColorOverride gives stands instead.
    std::array<float, 4> getValue(const Edit::ObjectFrame& frame, bool overridden) const;

    uint8_t red;
    uint8_t green;
    uint8_t blue;
    bool unset;

protected:
    std::optional<Component::EffectItemControlKind> controlKind() const override;

private:
    void setRgb(uint32_t rgb);
};

// Colour matrix and range of the movie input.
class EffectItemYUV : public EffectItem {
public:
    EffectItemYUV(ItemList& list, std::u16string name, int32_t matrix = 0, int32_t range = 0);

    void assign(const EffectItem& source) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    void fromString(std::string_view text) override;

    int32_t matrix; // 0 automatic, n the n-th entry of the YUV2RGB list
    int32_t range;  // 0 automatic
};

// Group marker of the X/Y(/Z) number items; each member points back to it.
class EffectItemNumberGroup : public EffectItem {
public:
    EffectItemNumberGroup(ItemList& list, std::u16string name, std::vector<EffectItemNumber*> members);

    void assign(const EffectItem& source) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    void fromString(std::string_view text) override;

    // The group's label: "[" + the member names as shown (translated) joined by "," + "]".
    std::u16string getMemberNameList() const;
    // The section test of the number items over the largest value count of the members.
    bool isSectionEditable(const Edit::ObjectFrame& render) const;

    std::vector<EffectItemNumber*> members;
    // On unless a file says otherwise: the members move as one point.
    bool grouped = true;
};

// Push button without a value.
class EffectItemButton : public EffectItem {
public:
    EffectItemButton(ItemList& list, std::u16string name, std::function<void()> action, uint32_t caption = 0,
                     uint32_t style = 0);

    void assign(const EffectItem& source) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    void fromString(std::string_view text) override;

    std::function<void()> action;
    uint32_t caption;
    uint32_t style;

protected:
    std::optional<Component::EffectItemControlKind> controlKind() const override;
};

} // namespace Effect
