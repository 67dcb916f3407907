/*
 * Turns saved text into a choice and back for effect items that pick a list entry, a file or a
 * scene. Items store a number, and a shared list maps it to a name and a name back to it. The font
 * and figure lists are cached in statics, built on first use and dropped by a reset, while items
 * hold on to the list they were made with. Where a file or scene is also possible, -1 in a number
 * field means that this kind is not in use, and the setters keep the fields in step.
 */
#include "effect/ChoiceItems.h"

#include "core/FileName.h"
#include "core/Number.h"
#include "core/Provider.h"
#include "core/SettingValue.h"
#include "core/Text.h"
#include "effect/FrameworkHost.h"

namespace Effect {

namespace {

using Kind = Component::EffectItemControlKind;
using SharedList = EffectItemSelect::SharedList;

// Works on a copy because expand changes its argument in place and the caller's view must stay as
// it is.
std::u16string expanded(std::u16string_view text) {
    std::u16string path(text);
    System::FileName::expand(path);
    return path;
}

// An older file's value: a name when longer than two characters, else a decimal value that falls back to
// the first entry when it is none.
int32_t olderChoice(const SharedList& choices, std::string_view text, int32_t current) {
    // The size counts bytes of the narrow text: "12" is read as a number, while "100" is looked up
    // as a name. An unknown name keeps the current value, but a bad number moves to the first
    // entry.
    if (text.size() > 2) {
        return choices.findChoice(System::toWideString(text)).value_or(current);
    }
    const std::optional<int32_t> value = System::Number::parseInt(text);
    return value && choices.contains(*value) ? *value : choices.firstValue();
}

// Null until first use and after a reset. Returned by reference so that getFontList can fill the
// static and resetFontList can empty it.
std::shared_ptr<const SharedList>& fontList() {
    static std::shared_ptr<const SharedList> list;
    return list;
}

// Written by getFontList only, so it means something only after that call.
int32_t& defaultFontValue() {
    static int32_t value = 0;
    return value;
}

std::shared_ptr<const SharedList>& figureList() {
    static std::shared_ptr<const SharedList> list;
    return list;
}

} // namespace

// ---- shared list ----

SharedList::SharedList(std::initializer_list<Entry> entries) {
    // Goes to insert directly, not through add: the table's pointers are stored as they are and no
    // name is copied.
    for (const Entry& entry : entries) {
        insert(entry.value, entry.name);
    }
}

std::shared_ptr<const SharedList> SharedList::numbered(const std::vector<std::u16string>& names) {
    auto list = std::make_shared<SharedList>();
    for (size_t i = 0; i < names.size(); ++i) {
        // The number is the position in names, so a list built from a changed set of names may
        // give the same number to another name.
        list->add(static_cast<int32_t>(i), names[i]);
    }
    return list;
}

void SharedList::add(int32_t value, std::u16string name) {
    // Tested before the name is stored, so that a refused duplicate leaves no unused string in
    // storage_.
    if (entries_.contains(value)) {
        return;
    }
    // The map keeps a bare pointer to the text. It stays valid because a std::list never moves its
    // elements as it grows.
    insert(value, storage_.emplace_back(std::move(name)).c_str());
}

void SharedList::insert(int32_t value, const char16_t* name) {
    if (!entries_.emplace(value, name).second) {
        return;
    }
    // A name seen twice keeps its smallest value.
    const auto [found, added] = index_.emplace(name, value);
    // With (5, "A") and then (2, "A"), both entries remain but the index goes from 5 to 2, so the
    // result does not depend on the order of adding.
    if (!added && value < found->second) {
        found->second = value;
    }
}

// The pointer leads into the index itself, so it must not be used after the list is gone.
const int32_t* SharedList::findValue(std::u16string_view name) const {
    const auto found = index_.find(name);
    return found == index_.end() ? nullptr : &found->second;
}

std::optional<int32_t> SharedList::findChoice(std::u16string_view name) const {
    const int32_t* found = findValue(name);
    if (!found) {
        return std::nullopt;
    }
    return contains(*found) ? *found : firstValue();
}

// ---- select ----

EffectItemSelect::EffectItemSelect(ItemList& list, std::u16string name, int32_t value,
                                   std::shared_ptr<const SharedList> choices, uint8_t code)
    : EffectItem(list, code, std::move(name)), value(value), choices_(std::move(choices)) {
}

// Copies the number only and keeps this item's own list, so both items should number their entries
// alike. An item of another class makes the cast throw std::bad_cast.
void EffectItemSelect::assign(const EffectItem& source) {
    value = dynamic_cast<const EffectItemSelect&>(source).value;
}

bool EffectItemSelect::equals(const EffectItem& other) const {
    return value == dynamic_cast<const EffectItemSelect&>(other).value;
}

// The copy shares the same list object, so its number keeps its meaning even after a reset of the
// cached list.
std::unique_ptr<EffectItem> EffectItemSelect::clone() const {
    return std::make_unique<EffectItemSelect>(*this);
}

std::string EffectItemSelect::toString() const {
    return System::toUtf8String(choices_->nameOf(value));
}

void EffectItemSelect::fromString(std::string_view text) {
    // Text that names no entry leaves the current value untouched.
    if (const std::optional<int32_t> chosen = choices_->findChoice(System::toWideString(text))) {
        value = *chosen;
    }
}

void EffectItemSelect::fromSboString(std::string_view text, std::u16string_view, std::u16string_view, bool) {
    value = olderChoice(*choices_, text, value);
}

std::optional<Kind> EffectItemSelect::controlKind() const {
    return Kind::Select;
}

EffectItemSelectButton::EffectItemSelectButton(ItemList& list, std::u16string name, int32_t value,
                                               std::shared_ptr<const SharedList> choices)
    : EffectItemSelect(list, std::move(name), value, std::move(choices), kItemSelectButton) {
}

// Without this override the inherited clone would make a plain EffectItemSelect, and the copy
// would report Kind::Select.
std::unique_ptr<EffectItem> EffectItemSelectButton::clone() const {
    return std::make_unique<EffectItemSelectButton>(*this);
}

std::optional<Kind> EffectItemSelectButton::controlKind() const {
    return Kind::SelectButton;
}

// ---- font ----

namespace {

int32_t fontValue(const char16_t* fontName) {
    // Holding the list here keeps the pointer from findValue valid until the value is copied out.
    const auto list = EffectItemFontSelect::getFontList();
    if (!fontName) {
        return EffectItemFontSelect::defaultFont();
    }
    const int32_t* found = list->findValue(fontName);
    if (!found) {
        throw std::invalid_argument("font not found");
    }
    return *found;
}

} // namespace

// Both arguments go through getFontList, so whichever is evaluated first builds the list and the
// other gets the same one. An unknown font throws before the base class is constructed.
EffectItemFontSelect::EffectItemFontSelect(ItemList& list, std::u16string name, const char16_t* fontName)
    : EffectItemSelect(list, std::move(name), fontValue(fontName), getFontList(), kItemFontSelect) {
}

std::unique_ptr<EffectItem> EffectItemFontSelect::clone() const {
    return std::make_unique<EffectItemFontSelect>(*this);
}

std::shared_ptr<const SharedList> EffectItemFontSelect::getFontList() {
    if (fontList()) {
        return fontList();
    }
    fontList() = SharedList::numbered(resourceNames(&ResourceLists::fontNames));
    // Cleared before the search, since a rebuilt list may lack the font that was the default.
    // Without a match 0 stays, which is the first font's number.
    defaultFontValue() = 0;
    for (const auto& [value, name] : fontList()->entries()) {
        if (name == Setting::DefaultFamily && defaultFontValue() == 0) {
            defaultFontValue() = value;
        }
    }
    return fontList();
}

int32_t EffectItemFontSelect::defaultFont() {
    // Called for its effect: after a reset it rebuilds the list and with it the default's number.
    getFontList();
    return defaultFontValue();
}

// Drops only the cached reference. Existing items still own the old list, and their numbers go on
// referring to it.
void EffectItemFontSelect::resetFontList() {
    fontList().reset();
}

std::optional<Kind> EffectItemFontSelect::controlKind() const {
    return Kind::FontSelect;
}

// ---- combo file and figure ----

EffectItemComboFile::EffectItemComboFile(ItemList& list, std::u16string name, int32_t value,
                                         std::shared_ptr<const SharedList> choices, uint8_t code)
    : EffectItem(list, code, std::move(name)), value(value), choices_(std::move(choices)) {
}

void EffectItemComboFile::assign(const EffectItem& source) {
    const auto& other = dynamic_cast<const EffectItemComboFile&>(source);
    value = other.value;
    path = other.path;
}

// Both fields count: two file choices share the value -1 and differ only in their path.
bool EffectItemComboFile::equals(const EffectItem& other) const {
    const auto& item = dynamic_cast<const EffectItemComboFile&>(other);
    return value == item.value && path == item.path;
}

std::unique_ptr<EffectItem> EffectItemComboFile::clone() const {
    return std::make_unique<EffectItemComboFile>(*this);
}

// A value of 0 or more is written as the entry's name, -1 as the path, matching what fromString
// reads back.
std::string EffectItemComboFile::toString() const {
    return System::toUtf8String(value >= 0 ? std::u16string_view(choices_->nameOf(value))
                                           : std::u16string_view(path));
}

void EffectItemComboFile::fromString(std::string_view text) {
    const std::u16string wide = System::toWideString(text);
    // Entries come before paths, so an entry name with a dot in it still selects the entry.
    if (const std::optional<int32_t> chosen = choices_->findChoice(wide)) {
        value = *chosen;
        path.clear();
        return;
    }
    // Only text with a dot counts as a file: "a.png" becomes the path, while an unknown "abc"
    // changes nothing.
    if (wide.find(u'.') == std::u16string::npos) {
        return;
    }
    setFilePath(wide);
}

void EffectItemComboFile::fromSboString(std::string_view text, std::u16string_view, std::u16string_view,
                                        bool) {
    value = olderChoice(*choices_, text, value);
    path.clear();
}

void EffectItemComboFile::setFilePath(std::u16string_view newPath) {
    // An empty path keeps the present choice instead of switching to a file without a name.
    if (newPath.empty()) {
        return;
    }
    path = expanded(newPath);
    value = -1;
}

std::u16string EffectItemComboFile::getDisplayName() const {
    // A figure list without the figure (its file gone since) shows the number: bars are painted with it.
    if (value >= 0 && !choices_->contains(value)) {
        return System::toWideString(std::to_string(value));
    }
    if (value >= 0) {
        return choices_->nameOf(value);
    }
    // Accepts both separators, so "img/a.png" and "img\a.png" both show "a.png"; a path without
    // one is shown whole.
    const size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

std::optional<Kind> EffectItemComboFile::controlKind() const {
    return Kind::ComboFile;
}

namespace {

// An unknown name quietly gives 1, unlike fontValue, which throws. The 1 is not checked against
// the list, so it may be no entry there.
int32_t figureValue(const char16_t* figureName) {
    if (!figureName) {
        return 1;
    }
    // The temporary pointer ends with this statement, but the static still owns the list, so found
    // stays valid for the next line.
    const int32_t* found = EffectItemFigureSelect::getFigureList()->findValue(figureName);
    return found ? *found : 1;
}

} // namespace

EffectItemFigureSelect::EffectItemFigureSelect(ItemList& list, std::u16string name,
                                               const char16_t* figureName, uint8_t code)
    : EffectItemComboFile(list, std::move(name), figureValue(figureName), getFigureList(), code) {
}

// Keeps the copy's class; the control kind is inherited, so a figure item reports Kind::ComboFile.
std::unique_ptr<EffectItem> EffectItemFigureSelect::clone() const {
    return std::make_unique<EffectItemFigureSelect>(*this);
}

std::shared_ptr<const SharedList> EffectItemFigureSelect::getFigureList() {
    if (figureList()) {
        return figureList();
    }
    figureList() = SharedList::numbered(resourceNames(&ResourceLists::figureNames));
    return figureList();
}

// Items made earlier keep their old list and numbers; only items constructed after the next build
// see the new figures.
void EffectItemFigureSelect::resetFigureList() {
    figureList().reset();
}

// ---- mask ----

EffectItemMaskSelect::EffectItemMaskSelect(ItemList& list, std::u16string name, EffectItemCheck* fitCheck)
    : EffectItem(list, kItemMaskSelect, std::move(name)), fitCheck(fitCheck),
      figures_(EffectItemFigureSelect::getFigureList()) {
    // A new mask is the circle, figure 1.
    figure = figures_->contains(1) ? 1 : figures_->firstValue();
}

// Leaves fitCheck and figures_ alone: they were set at construction and belong to this item, not
// to the choice being copied.
void EffectItemMaskSelect::assign(const EffectItem& source) {
    const auto& other = dynamic_cast<const EffectItemMaskSelect&>(source);
    figure = other.figure;
    scene = other.scene;
    path = other.path;
}

bool EffectItemMaskSelect::equals(const EffectItem& other) const {
    const auto& item = dynamic_cast<const EffectItemMaskSelect&>(other);
    return figure == item.figure && scene == item.scene && path == item.path;
}

// A member-wise copy: the new item points to the same fitCheck object as this one and shares the
// figure list.
std::unique_ptr<EffectItem> EffectItemMaskSelect::clone() const {
    return std::make_unique<EffectItemMaskSelect>(*this);
}

std::string EffectItemMaskSelect::toString() const {
    // The scene is tested too, so a scene wins if both numbers are set; the path is written only
    // when both are negative.
    if (figure >= 0 && scene < 0) {
        return System::toUtf8String(figures_->nameOf(figure));
    }
    if (scene >= 0) {
        return System::toUtf8String(sceneName(scene));
    }
    return System::toUtf8String(path);
}

void EffectItemMaskSelect::fromString(std::string_view text) {
    const std::u16string wide = System::toWideString(text);
    // Figures are tried first, then scenes, then paths, so a name that is both a figure and a
    // scene selects the figure.
    if (const std::optional<int32_t> chosen = figures_->findChoice(wide)) {
        figure = *chosen;
        path.clear();
        scene = -1;
        return;
    }
    const SceneNames* scenes = System::findService<SceneNames>();
    // Without the scene service the id is -1, and the text can still be taken as a path below.
    const int32_t id = scenes ? scenes->findSceneId(wide) : -1;
    if (id >= 0) {
        setScene(id);
        return;
    }
    if (wide.find(u'.') == std::u16string::npos) {
        return;
    }
    setFilePath(wide);
}

void EffectItemMaskSelect::setFilePath(std::u16string_view newPath) {
    if (newPath.empty()) {
        return;
    }
    path = expanded(newPath);
    figure = -1;
    scene = -1;
}

void EffectItemMaskSelect::setScene(int32_t id) {
    // Cleared up front because both outcomes, the scene and the fallback figure, exclude a file.
    path.clear();
    // An empty name stands for a scene that is not there. With a name, id 3 gives scene 3 and
    // figure -1; without one, scene is -1 and the first figure is used.
    if (!sceneName(id).empty()) {
        scene = id;
        figure = -1;
        return;
    }
    figure = figures_->firstValue();
    scene = -1;
}

std::optional<Kind> EffectItemMaskSelect::controlKind() const {
    return Kind::MaskSelect;
}

// ---- scene ----

EffectItemScene::EffectItemScene(ItemList& list, std::u16string name, int32_t value, int32_t minimum,
                                 int32_t maximum)
    : EffectItemInteger(list, std::move(name), value, value, minimum, maximum, nullptr, true, kItemScene) {
}

// Keeps the copy an EffectItemScene; the inherited clone could not give it the Scene control kind.
std::unique_ptr<EffectItem> EffectItemScene::clone() const {
    return std::make_unique<EffectItemScene>(*this);
}

std::optional<Kind> EffectItemScene::controlKind() const {
    return Kind::Scene;
}

} // namespace Effect
