/*
 * Turns the rows of a dialog into controls and takes the edited values back from them. Where a row
 * overrides measure(), the sizes it stores there are used by create(), which builds the controls
 * from the item's current value. submit() later reads the controls: text rows overwrite their
 * value only after the checks pass, while number rows hand the address of their value to the
 * shared parsers. A failed check shows its message under the control and returns false. The add
 * functions at the end create the common rows and leave them owned by the dialog's item list.
 */
#include "controls/DialogItems.h"

#include "controls/Shortcut.h"
#include "core/SettingService.h"
#include "core/Text.h"
#include "platform/ui/KeyMap.h"
#include "platform/ui/Message.h"

#include <QEvent>
#include <QKeyEvent>
#include <algorithm>
#include <cmath>

namespace Dialog {

namespace {

using Platform::Ui::Box;

// The messages stay untranslated here because showMessage() and showInvalid() translate what they
// are given; kKeyCue goes straight to an edit, so its user translates it.
constexpr char16_t kRequired[] = u"必須項目です";
constexpr char16_t kInvalidValue[] = u"値が不正です";
constexpr char16_t kBadFormat[] = u"フォーマットが正しくありません";
constexpr char16_t kBadCharacters[] = u"使用できない文字が含まれています";
// The backslash is absent because it separates the folder names; isFolderFormat() checks its
// placement instead.
constexpr char16_t kFolderCharacters[] = u"/:*?\"'<>|%=,.";
constexpr char16_t kFolderCharactersNote[] = u"  / :*? \"'<>|%=,.";
constexpr char16_t kNameLabel[] = u"名前";
constexpr char16_t kKeyCue[] = u"キーを入力してください";
// Added once to a measured label width, so a label 60 pixels wide gives a button of 92.
constexpr int32_t kButtonPadding = 32;

// Rounded up, so that a text measuring 40.2 gets 41 pixels and is not cut at its end.
int32_t textWidth(const Canvas::TextFont& font, const std::u16string& text) {
    return int32_t(std::ceil(Canvas::measureText(font, text).width));
}

int32_t textHeight(const Canvas::TextFont& font, const std::u16string& text) {
    return int32_t(std::ceil(Canvas::measureText(font, text).height));
}

// ASCII digits only: a full-width digit typed through an input method is refused.
bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// An empty text is refused, which is what makes isMoveAmount() reject "3." with nothing after the
// point.
bool allDigits(std::u16string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

// Digits, then nothing, "f", or an optional point followed by digits.
bool isMoveAmount(std::u16string_view text) {
    // For "2.5" this counts one digit and leaves ".5"; dropping the point leaves "5", which
    // passes. "5f" ends at the test for "f", and ".5" fails because no digit leads. A rest such as
    // "ff" keeps its first character and fails in allDigits().
    const size_t digits = size_t(std::find_if_not(text.begin(), text.end(), isDigit) - text.begin());
    if (digits == 0)
        return false;
    std::u16string_view rest = text.substr(digits);
    if (rest.empty() || rest == u"f")
        return true;
    if (rest.front() == u'.')
        rest.remove_prefix(1);
    return allDigits(rest);
}

// Accepts "a\b" and refuses "\a", "a\" and "a\\b". The text must not be empty, since front() and
// back() need a character; the caller tests that first.
bool isFolderFormat(const std::u16string& value) {
    return value.front() != u'\\' && value.back() != u'\\' && value.find(u"\\\\") == std::u16string::npos;
}

std::u16string decimal(int32_t value) {
    return System::toWideString(std::to_string(value));
}

// The code of a pressed key, 0 for a key that shortcuts cannot use.
uint32_t keyCodeOf(const QKeyEvent& event) {
    const uint32_t key = Platform::Ui::virtualKeyOf(event);
    if (!Window::Shortcut::hasKeyName(key))
        return 0;
    const uint8_t held = Platform::Ui::modifiersOf(event);
    // The modifiers are separate bits combined with the key, so one number holds the whole
    // combination.
    return key | (held & Platform::Ui::ModCtrl ? Window::KeyCode::Ctrl : 0) |
           (held & Platform::Ui::ModShift ? Window::KeyCode::Shift : 0) |
           (held & Platform::Ui::ModAlt ? Window::KeyCode::Alt : 0);
}

// Ctrl pressed on the way to Ctrl+S arrives as a key press of its own. Recognising it lets the
// capture keep the old code until S follows.
bool isModifierKey(const QKeyEvent& event) {
    const uint32_t key = Platform::Ui::virtualKeyOf(event);
    return key == Platform::Ui::Key::Shift || key == Platform::Ui::Key::Control ||
           key == Platform::Ui::Key::Menu;
}

} // namespace

void DialogItemText::create(DialogWindow& parent, int32_t x, int32_t y, int32_t width, int32_t height) {
    control = parent.addEdit(0, value, {x, y, width, height}, {});
    hookControl();
}

// Only a required text can fail here. The empty optional means that the message is already shown,
// so callers just return false; an optional text left empty comes back as an empty string, not as
// nothing.
std::optional<std::u16string> DialogItemText::readText() {
    std::u16string text = Platform::Ui::controlText(control);
    if (text.empty() && required) {
        showMessage(control, kRequired);
        return std::nullopt;
    }
    return text;
}

bool DialogItemText::submit() {
    std::optional<std::u16string> text = readText();
    if (!text)
        return false;
    // Replaced only once the text is accepted, so a refused input leaves the previous value in
    // place.
    value = std::move(*text);
    return true;
}

void DialogItemText::update() {
    Platform::Ui::setControlText(control, value);
}

bool DialogItemNameText::submit() {
    std::optional<std::u16string> text = readText();
    // The order matters: an empty name stops at readText() with its own message and never reaches
    // the character check, so one failure shows one message.
    if (!text || !checkNameCharacters(*this, *text))
        return false;
    value = std::move(*text);
    return true;
}

bool DialogItemMoveFrameText::submit() {
    std::optional<std::u16string> text = readText();
    if (!text)
        return false;
    if (!isMoveAmount(*text)) {
        showMessage(control, kInvalidValue);
        return false;
    }
    value = std::move(*text);
    return true;
}

void DialogItemFile::create(DialogWindow& parent, int32_t x, int32_t y, int32_t width, int32_t height) {
    // The edit gets what the button leaves: a cell of 300 with a button of 92 gives an edit of
    // 208. The clamp keeps the width from going negative in a narrow cell. buttonWidth comes from
    // measure(), and stays 0 if that has not run.
    control = parent.addEdit(0, value, {x, y, std::max(width - buttonWidth, 0), height}, {});
    parent.addButton(buttonId, translateDialogText(buttonLabel),
                     {x + width - buttonWidth, y, buttonWidth, height}, false, false);
}

void DialogItemFile::measure(const DialogFonts& fonts) {
    buttonWidth = textWidth(fonts.normal, translateDialogText(buttonLabel)) + kButtonPadding;
}

void DialogItemComboBox::create(DialogWindow& parent, int32_t x, int32_t y, int32_t width, int32_t height) {
    control = parent.addComboBox(0, true, {x, y, width, height});
    hookControl();
    Platform::Ui::setControlText(control, value);
    // The list is the one given so far; choiceProvider is asked only by update().
    Platform::Ui::setComboChoices(control, choices);
}

bool DialogItemComboBox::submit() {
    value = Platform::Ui::controlText(control);
    return true;
}

void DialogItemComboBox::update() {
    if (choiceProvider) {
        // Emptied first, so a provider that appends does not double the list on each update.
        choices.clear();
        choiceProvider(choices);
        Platform::Ui::setComboChoices(control, choices);
    }
    Platform::Ui::setControlText(control, value);
}

bool DialogItemNameComboBox::submit() {
    const std::u16string text = Platform::Ui::controlText(control);
    if (!checkNameCharacters(*this, text))
        return false;
    value = text;
    return true;
}

bool DialogItemNameFolderComboBox::submit() {
    const std::u16string text = Platform::Ui::controlText(control);
    // The empty test guards isFolderFormat(), and lets an empty folder through. Format comes
    // before characters, so "\a:b" gets the format message only.
    if (!text.empty() && !isFolderFormat(text)) {
        showMessage(control, kBadFormat);
        return false;
    }
    if (text.find_first_of(kFolderCharacters) != std::u16string::npos) {
        showInvalid(control, kBadCharacters, kFolderCharactersNote);
        return false;
    }
    value = text;
    return true;
}

void DialogItemInteger::create(DialogWindow& parent, int32_t x, int32_t y, int32_t width, int32_t height) {
    Platform::Ui::EditOptions options;
    // A range such as -10 to 10 must leave the minus sign typable, so the restriction applies only
    // when both bounds are zero or more.
    options.digitsOnly = min >= 0 && max >= 0;
    options.inputMethod = false;
    control = parent.addEdit(0, {}, {x, y, width, height}, options);
    hookControl();
    update();
}

bool DialogItemInteger::submit() {
    // With a range of 0 to 100, typing 250 returns false yet leaves 250 in value; treat value as
    // checked only after a true result.
    return parseIntegerInput(control, &value, min, max);
}

void DialogItemInteger::update() {
    Platform::Ui::setControlText(control, decimal(value));
}

void DialogItemNumber::create(DialogWindow& parent, int32_t x, int32_t y, int32_t width, int32_t height) {
    control = parent.addEdit(0, System::toShortDecimalString(value), {x, y, width, height}, {});
    hookControl();
}

bool DialogItemNumber::submit() {
    return parseNumberInput(control, &value, min, max);
}

void DialogItemListBox::create(DialogWindow& parent, int32_t x, int32_t y, int32_t width, int32_t height) {
    control = parent.addComboBox(0, false, {x, y, width, height});
    hookControl();
    // A translated copy in the same order, so a selected position is also an index into choices,
    // which keep their original texts for selectString().
    std::vector<std::u16string> shown;
    for (const std::u16string& choice : choices)
        shown.push_back(translateDialogText(choice));
    Platform::Ui::setComboChoices(control, shown);
    Platform::Ui::setComboSelection(control, index);
}

bool DialogItemListBox::submit() {
    const int32_t selected = Platform::Ui::comboSelection(control);
    // A negative position means that nothing is selected; the index given at the start then stays.
    if (selected >= 0)
        index = selected;
    return true;
}

// Compares with the untranslated choices and changes only the index, not the control, so call it
// after the choices are added and before create() shows the selection.
void DialogItemListBox::selectString(const std::u16string& text) {
    const auto found = std::find(choices.begin(), choices.end(), text);
    if (found != choices.end())
        index = int32_t(found - choices.begin());
}

DialogItemStatic::DialogItemStatic(std::u16string text) : text(std::move(text)) {
    const Setting::SettingService* settings = Setting::SettingService::instance();
    // A display scale of 1.5 gives 48 pixels; without a settings instance the scale counts as 1.
    iconSize = int32_t(std::lround(32.0f * (settings ? settings->system.highDpiScale : 1.0f)));
}

void DialogItemStatic::create(DialogWindow& parent, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (icon != Platform::Ui::DialogIcon::None) {
        parent.addIcon(icon, {x, y, iconSize, iconSize});
        // The label moves past the icon and a gap of 8: with an icon of 32, a cell at 10 and 200
        // wide puts the label at 50 with a width of 160. The height grows to the icon's, so the
        // text is centred beside it.
        x += 8 + iconSize;
        width = std::max(width - 8 - iconSize, 0);
        height = std::max(height, iconSize);
    }
    control = parent.addLabel(translateDialogText(text), {x, y, width, height},
                              {.centreVertically = true, .bold = bold, .border = border});
}

void DialogItemStatic::measure(const DialogFonts& fonts) {
    const std::u16string shown = translateDialogText(text);
    width = textWidth(fonts.normal, shown);
    height = textHeight(fonts.normal, shown) + (border ? 8 : 0);
    if (icon == Platform::Ui::DialogIcon::None)
        return;
    // Mirrors the shift in create(): a text of 100 by 18 with an icon of 32 asks for 140 by 32.
    // The two must change together or the label loses room.
    width += 8 + iconSize;
    height = std::max(height, iconSize);
}

void DialogItemConfirmButton::create(DialogWindow& parent, int32_t x, int32_t y, int32_t width,
                                     int32_t height) {
    // Cancel sits at the right edge and an equally wide gap separates it from the decide button,
    // hence twice secondWidth. In a cell of 500 with secondWidth 80, decide covers 0 to 340 and
    // cancel 420 to 500. Extra width in the cell goes to the decide button.
    control = parent.addButton(DialogTemplate::kDecide, translateDialogText(kConfirmText),
                               {x, y, std::max(width - 2 * secondWidth, 0), height}, true, false);
    parent.addButton(DialogTemplate::kCancel, translateDialogText(secondText),
                     {x + width - secondWidth, y, secondWidth, height}, true, false);
}

void DialogItemConfirmButton::measure(const DialogFonts& fonts) {
    const std::u16string confirm = translateDialogText(kConfirmText);
    // Must be computed before the total width below, which reserves it twice to match create().
    secondWidth = textWidth(fonts.normal, translateDialogText(secondText)) + kButtonPadding;
    width = textWidth(fonts.normal, confirm) + kButtonPadding + 2 * secondWidth;
    height = textHeight(fonts.normal, confirm) + 16;
}

void DialogItemImageSize::create(DialogWindow& parent, int32_t x, int32_t y, int32_t width, int32_t height) {
    // Two equal halves with a gap of 4: a width of 204 gives 100 each, the second starting at 104.
    // An odd remainder leaves one pixel unused at the right.
    const int32_t half = std::max((width - 4) / 2, 0);
    Platform::Ui::EditOptions digits;
    digits.digitsOnly = true;
    widthEdit = parent.addEdit(0, decimal(imageWidth), {x, y, half, height}, digits);
    heightEdit = parent.addEdit(0, decimal(imageHeight), {x + half + 4, y, half, height}, digits);
    control = widthEdit;
}

bool DialogItemImageSize::submit() {
    // A refused width stops here, so the height is neither read nor given a second message. When
    // only the height fails, the new width is already stored.
    return parseIntegerInput(widthEdit, &imageWidth, min, max) &&
           parseIntegerInput(heightEdit, &imageHeight, min, max);
}

void DialogItemKeyCode::create(DialogWindow& parent, int32_t x, int32_t y, int32_t width, int32_t height) {
    Platform::Ui::EditOptions options;
    options.inputMethod = false;
    options.placeholder = translateDialogText(kKeyCue);
    control = parent.addEdit(0, {}, {x, y, width, height}, options);
    // Keys become the code; no key, character or edit menu reaches the edit, and Tab, Enter and Esc stay
    // here instead of reaching the dialog.
    Window::Subclass::registerProc(subclass, control, [this](Window::Subclass&, QObject*, QEvent* event) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto& key = static_cast<const QKeyEvent&>(*event);
            if (!isModifierKey(key)) {
                // A key without a usable name stores 0, replacing the earlier code.
                code = keyCodeOf(key);
                update();
            }
            return true;
        }
        case QEvent::ShortcutOverride:
            // Qt asks with this event before it treats a key as a shortcut; accepting it makes the
            // key arrive as a normal KeyPress, which the case above captures.
            event->accept();
            return true;
        case QEvent::KeyRelease:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
            return true;
        case QEvent::FocusIn:
            // Emptying the edit brings up the placeholder that asks for a key. The code is
            // untouched, so leaving without a press shows its name again through FocusOut. Both
            // return false so that the edit still handles its focus.
            Platform::Ui::setControlText(control, {});
            return false;
        case QEvent::FocusOut:
            update();
            return false;
        default:
            return false;
        }
    });
    update();
}

void DialogItemKeyCode::update() {
    Platform::Ui::setControlText(control, Window::Shortcut::getCodeName(code));
}

DialogItemText* DialogTemplate::addText(const std::u16string& label, const std::u16string& text) {
    return addItem(std::make_unique<DialogItemText>(label, text, false));
}

// The label is fixed to kNameLabel, and unlike addText() the caller chooses whether empty is
// refused. The returned pointer, as with the other add functions, is owned by the dialog and must
// not be deleted.
DialogItemText* DialogTemplate::addItemText(const std::u16string& text, bool required) {
    return addItem(std::make_unique<DialogItemText>(kNameLabel, text, required));
}

DialogItemNameText* DialogTemplate::addNameText(const std::u16string& label, const std::u16string& text) {
    return addItem(std::make_unique<DialogItemNameText>(label, text));
}

DialogItemMoveFrameText* DialogTemplate::addMoveFrameText(const std::u16string& label,
                                                          const std::u16string& text) {
    return addItem(std::make_unique<DialogItemMoveFrameText>(label, text));
}

DialogItemInteger* DialogTemplate::addInteger(const std::u16string& label, int32_t value, int32_t min,
                                              int32_t max) {
    return addItem(std::make_unique<DialogItemInteger>(label, value, min, max));
}

DialogItemNumber* DialogTemplate::addNumber(const std::u16string& label, double value, double min,
                                            double max) {
    return addItem(std::make_unique<DialogItemNumber>(label, value, min, max));
}

// The list starts without choices; fill it through the returned item before the dialog creates its
// controls.
DialogItemListBox* DialogTemplate::addListBox(const std::u16string& label, int32_t index) {
    return addItem(std::make_unique<DialogItemListBox>(label, index));
}

// Border, bold and icon are set on the returned item before the layout, since measure() counts the
// border and icon in the size.
DialogItemStatic* DialogTemplate::addStatic(const std::u16string& text) {
    return addItem(std::make_unique<DialogItemStatic>(text));
}

// The height is the row's own height, where 0 stands for one standard row and not for no space.
DialogItemMargin* DialogTemplate::addMargin(int32_t height) {
    return addItem(std::make_unique<DialogItemMargin>(height));
}

DialogItemConfirmButton* DialogTemplate::addConfirmButton(const std::u16string& secondText) {
    return addItem(std::make_unique<DialogItemConfirmButton>(secondText));
}

} // namespace Dialog
