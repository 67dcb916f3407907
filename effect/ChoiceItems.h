#pragma once

#include "effect/EffectItems.h"
#include "effect/NameHash.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Effect {

class EffectItemCheck;

// A choice among named entries of a fixed list. Lists are built on the UI thread and shared by every
// item that uses them; the render threads only read them.
class EffectItemSelect : public EffectItem {
public:
    // (value, name) pairs in value order, with a name index; one list per kind, shared by all its items.
    class SharedList {
    public:
        struct Entry {
            int32_t value;
            const char16_t* name;
        };
        SharedList() = default;
        // Entries from a constant table; the names must outlive the list.
        explicit SharedList(std::initializer_list<Entry> entries);
        // Entries valued 0, 1, 2... after the names, in order.
        static std::shared_ptr<const SharedList> numbered(const std::vector<std::u16string>& names);

        // Adds a name kept in the list's own storage; a value already present keeps its first name.
        void add(int32_t value, std::u16string name);

        const std::map<int32_t, const char16_t*>& entries() const { return entries_; }
        // The value of a name (its smallest value), or null.
        const int32_t* findValue(std::u16string_view name) const;
        // The value a name selects: its value, or the first entry's when that value is no entry; none when
        // no entry has the name.
        std::optional<int32_t> findChoice(std::u16string_view name) const;
        bool contains(int32_t value) const { return entries_.contains(value); }
        // The first entry's value; 0 for an empty list.
        int32_t firstValue() const { return entries_.empty() ? 0 : entries_.begin()->first; }
        // Fails with the ordered map's error for a value that is no entry.
        const char16_t* nameOf(int32_t value) const { return entries_.at(value); }

    private:
        void insert(int32_t value, const char16_t* name);

        std::map<int32_t, const char16_t*> entries_;
        NameMap<int32_t> index_;
        std::list<std::u16string> storage_; // stable addresses for names added at run time
    };

    EffectItemSelect(ItemList& list, std::u16string name, int32_t value,
                     std::shared_ptr<const SharedList> choices, uint8_t code = kItemSelect);

    void assign(const EffectItem& source) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    void fromString(std::string_view text) override;
    void fromSboString(std::string_view value, std::u16string_view key, std::u16string_view effectName,
                       bool flag) override;

    const SharedList& choices() const { return *choices_; }

    int32_t value;

protected:
    std::optional<Component::EffectItemControlKind> controlKind() const override;

private:
    std::shared_ptr<const SharedList> choices_;
};

// A choice shown as a row of buttons.
class EffectItemSelectButton : public EffectItemSelect {
public:
    EffectItemSelectButton(ItemList& list, std::u16string name, int32_t value,
                           std::shared_ptr<const SharedList> choices);
    std::unique_ptr<EffectItem> clone() const override;

protected:
    std::optional<Component::EffectItemControlKind> controlKind() const override;
};

// A font of the process-wide font list.
class EffectItemFontSelect : public EffectItemSelect {
public:
    // Null takes the default font; a name that is not in the list fails.
    EffectItemFontSelect(ItemList& list, std::u16string name, const char16_t* fontName);
    std::unique_ptr<EffectItem> clone() const override;

    // Built on first use from the font definitions; the entry named like DefaultFamily is the default.
    static std::shared_ptr<const SharedList> getFontList();
    static int32_t defaultFont();
    // Makes the next getFontList read the font definitions again (after the fonts changed).
    static void resetFontList();

protected:
    std::optional<Component::EffectItemControlKind> controlKind() const override;
};

// An entry of a list or a file (value -1 then).
class EffectItemComboFile : public EffectItem {
public:
    EffectItemComboFile(ItemList& list, std::u16string name, int32_t value,
                        std::shared_ptr<const EffectItemSelect::SharedList> choices, uint8_t code);

    void assign(const EffectItem& source) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    void fromString(std::string_view text) override;
    void fromSboString(std::string_view value, std::u16string_view key, std::u16string_view effectName,
                       bool flag) override;
    const std::u16string* getFilePath() const override { return &path; }
    void setFilePath(std::u16string_view newPath) override;

    // The entry's name, or the path's file name.
    std::u16string getDisplayName() const;
    const EffectItemSelect::SharedList& choices() const { return *choices_; }

    int32_t value;
    std::u16string path;

protected:
    std::optional<Component::EffectItemControlKind> controlKind() const override;

private:
    std::shared_ptr<const EffectItemSelect::SharedList> choices_;
};

// A built-in figure or a figure file.
class EffectItemFigureSelect : public EffectItemComboFile {
public:
    // Null takes the figure of value 1.
    EffectItemFigureSelect(ItemList& list, std::u16string name, const char16_t* figureName = nullptr,
                           uint8_t code = kItemFigureSelect);
    std::unique_ptr<EffectItem> clone() const override;

    // The built-in figures of the media layer in value order, built on first use.
    static std::shared_ptr<const EffectItemSelect::SharedList> getFigureList();
    // Makes the next getFigureList read the figures again (after the figure files changed).
    static void resetFigureList();
};

// A mask shape: a figure, an image file or a scene; at most one of them is in use.
class EffectItemMaskSelect : public EffectItem {
public:
    // fitCheck: the effect's check item that makes a scene play over the object's length, or null.
    EffectItemMaskSelect(ItemList& list, std::u16string name, EffectItemCheck* fitCheck = nullptr);

    void assign(const EffectItem& source) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    void fromString(std::string_view text) override;
    const std::u16string* getFilePath() const override { return &path; }
    void setFilePath(std::u16string_view newPath) override;

    // Takes the scene when the project has it, else falls back to the first figure.
    void setScene(int32_t id);

    int32_t figure;
    int32_t scene = -1;
    std::u16string path;
    EffectItemCheck* fitCheck;

protected:
    std::optional<Component::EffectItemControlKind> controlKind() const override;

private:
    std::shared_ptr<const EffectItemSelect::SharedList> figures_;
};

// A scene of the project by id.
class EffectItemScene : public EffectItemInteger {
public:
    EffectItemScene(ItemList& list, std::u16string name, int32_t value, int32_t minimum, int32_t maximum);
    std::unique_ptr<EffectItem> clone() const override;

protected:
    std::optional<Component::EffectItemControlKind> controlKind() const override;
};

} // namespace Effect
