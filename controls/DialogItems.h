#pragma once

#include "controls/Dialog.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Dialog {

// A one-line edit holding a text.
class DialogItemText : public DialogItem {
public:
    DialogItemText(std::u16string label, std::u16string value, bool required)
        : DialogItem(std::move(label)), value(std::move(value)), required(required) {}

    void create(DialogWindow& parent, int32_t x, int32_t y, int32_t width, int32_t height) override;
    bool submit() override;
    void update() override;

    std::u16string value;
    bool required;

protected:
    // The edit's text, or nothing after the message when a required text is empty.
    std::optional<std::u16string> readText();
};

// A required name without the characters that names cannot hold.
class DialogItemNameText : public DialogItemText {
public:
    DialogItemNameText(std::u16string label, std::u16string value)
        : DialogItemText(std::move(label), std::move(value), true) {}
    bool submit() override;
};

// A required amount to move by: whole frames ("5f") or seconds ("2.5").
class DialogItemMoveFrameText : public DialogItemText {
public:
    DialogItemMoveFrameText(std::u16string label, std::u16string value)
        : DialogItemText(std::move(label), std::move(value), true) {}
    bool submit() override;
};

// A path edit with a browse button at its right whose command id belongs to a label-less button record
// of the dialog.
class DialogItemFile : public DialogItemText {
public:
    DialogItemFile(std::u16string label, std::u16string value, std::u16string buttonLabel, int32_t buttonId)
        : DialogItemText(std::move(label), std::move(value), false), buttonLabel(std::move(buttonLabel)),
          buttonId(buttonId) {}

    void create(DialogWindow& parent, int32_t x, int32_t y, int32_t width, int32_t height) override;
    void measure(const DialogFonts& fonts) override;

    std::u16string buttonLabel;
    int32_t buttonWidth = 0;
    int32_t buttonId;
};

// An editable drop-down: a free text with untranslated choices.
class DialogItemComboBox : public DialogItem {
public:
    DialogItemComboBox(std::u16string label, std::u16string value, std::vector<std::u16string> choices = {})
        : DialogItem(std::move(label)), value(std::move(value)), choices(std::move(choices)) {}

    void create(DialogWindow& parent, int32_t x, int32_t y, int32_t width, int32_t height) override;
    bool submit() override;
    // Refills the choices from the provider when there is one, then shows the value.
    void update() override;

    std::u16string value;
    std::vector<std::u16string> choices;
    std::function<void(std::vector<std::u16string>& choices)> choiceProvider;
};

class DialogItemNameComboBox : public DialogItemComboBox {
public:
    using DialogItemComboBox::DialogItemComboBox;
    bool submit() override;
};

// A folder path of names separated by single backslashes; empty passes.
class DialogItemNameFolderComboBox : public DialogItemComboBox {
public:
    using DialogItemComboBox::DialogItemComboBox;
    bool submit() override;
};

class DialogItemInteger : public DialogItem {
public:
    DialogItemInteger(std::u16string label, int32_t value, int32_t min, int32_t max)
        : DialogItem(std::move(label)), value(value), min(min), max(max) {}

    // Digits only when the range holds no negative number.
    void create(DialogWindow& parent, int32_t x, int32_t y, int32_t width, int32_t height) override;
    bool submit() override;
    void update() override;

    int32_t value;
    int32_t min;
    int32_t max;
};

class DialogItemNumber : public DialogItem {
public:
    DialogItemNumber(std::u16string label, double value, double min, double max)
        : DialogItem(std::move(label)), value(value), min(min), max(max) {}

    void create(DialogWindow& parent, int32_t x, int32_t y, int32_t width, int32_t height) override;
    bool submit() override;

    double value;
    double min;
    double max;
};

// A drop-down list of translated choices; the index stays as given until the user picks one.
class DialogItemListBox : public DialogItem {
public:
    DialogItemListBox(std::u16string label, int32_t index) : DialogItem(std::move(label)), index(index) {}

    void create(DialogWindow& parent, int32_t x, int32_t y, int32_t width, int32_t height) override;
    bool submit() override;

    void addString(const std::u16string& text) { choices.push_back(text); }
    // Selects the first choice equal to the text; keeps the index when none is.
    void selectString(const std::u16string& text);

    int32_t index;
    std::vector<std::u16string> choices;
};

// A translated text, sized to fit.
class DialogItemStatic : public DialogItem {
public:
    explicit DialogItemStatic(std::u16string text);

    void create(DialogWindow& parent, int32_t x, int32_t y, int32_t width, int32_t height) override;
    bool submit() override { return true; }
    void update() override {}
    void measure(const DialogFonts& fonts) override;

    std::u16string text;
    bool border = false;
    bool bold = false;
    // A picture on the left of the text, 32 pixels by the display scale.
    Platform::Ui::DialogIcon icon = Platform::Ui::DialogIcon::None;
    int32_t iconSize = 32;
};

// Empty space of its own height.
class DialogItemMargin : public DialogItem {
public:
    explicit DialogItemMargin(int32_t margin) : DialogItem({}, margin) {}

    void create(DialogWindow&, int32_t, int32_t, int32_t, int32_t) override {}
    bool submit() override { return true; }
    void update() override {}
};

// The decide button with the trust text, and a cancel button beside it.
class DialogItemConfirmButton : public DialogItem {
public:
    static constexpr char16_t kConfirmText[] = u"このプラグイン・スクリプトを信頼して使用する";

    explicit DialogItemConfirmButton(std::u16string secondText) : secondText(std::move(secondText)) {}

    void create(DialogWindow& parent, int32_t x, int32_t y, int32_t width, int32_t height) override;
    bool submit() override { return true; }
    void measure(const DialogFonts& fonts) override;

    int32_t secondWidth = 64;
    std::u16string secondText;
};

// A key with its modifiers, captured from the key presses in its edit in place of text.
class DialogItemKeyCode : public DialogItem {
public:
    DialogItemKeyCode(std::u16string label, uint32_t code) : DialogItem(std::move(label)), code(code) {}

    void create(DialogWindow& parent, int32_t x, int32_t y, int32_t width, int32_t height) override;
    bool submit() override { return true; }
    // Shows the key's name.
    void update() override;

    uint32_t code; // Window::KeyCode
};

// Two digit edits side by side, checked width first.
class DialogItemImageSize : public DialogItem {
public:
    DialogItemImageSize(std::u16string label, int32_t width, int32_t height, int32_t min, int32_t max)
        : DialogItem(std::move(label)), imageWidth(width), imageHeight(height), min(min), max(max) {}

    void create(DialogWindow& parent, int32_t x, int32_t y, int32_t width, int32_t height) override;
    bool submit() override;

    int32_t imageWidth;
    int32_t imageHeight;
    int32_t min;
    int32_t max;
    QObject* widthEdit = nullptr;
    QObject* heightEdit = nullptr;
};

} // namespace Dialog
