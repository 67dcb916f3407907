#pragma once

#include "controls/Subclass.h"
#include "core/Error.h"
#include "platform/canvas/Text.h"
#include "platform/ui/DialogWindow.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QEvent;
class QObject;

namespace Platform::Ui {
class HostWindow;
}

namespace Dialog {

using Platform::Ui::DialogWindow;

// The fonts of a dialog's standard controls.
struct DialogFonts {
    Canvas::TextFont normal;
    Canvas::TextFont bold;
};

// One row of a dialog: its control or controls, a copy of the value it edits, and the check that takes
// the value back when the user decides. UI thread only.
class DialogItem {
public:
    // Sees the control's events first; true ends the event there.
    using MessageHook = std::function<bool(QObject* control, QEvent* event)>;

    explicit DialogItem(std::u16string label = {}, int32_t height = 0)
        : label(std::move(label)), height(height) {}
    virtual ~DialogItem() = default;
    DialogItem(const DialogItem&) = delete;
    DialogItem& operator=(const DialogItem&) = delete;

    // Creates the controls in the cell (client pixels of the dialog).
    virtual void create(DialogWindow& parent, int32_t x, int32_t y, int32_t width, int32_t height);
    // Reads and checks the control's value; false keeps the dialog open.
    virtual bool submit();
    // Writes the value into the control.
    virtual void update();
    // Sets the wanted width and height before the layout.
    virtual void measure(const DialogFonts& fonts) { (void)fonts; }

    std::u16string label; // empty: a row without label
    int32_t width = 0;    // wanted; 0 for the default width
    int32_t height = 0;   // 0: one standard row
    QObject* control = nullptr;
    Window::Subclass subclass;
    MessageHook messageHook;

protected:
    // Sends the control's events to the message hook first, when there is one.
    void hookControl();
};

// The message under a control for three seconds: the message translated, a blank and the note.
void showInvalid(QObject* control, const std::u16string& message, const std::u16string& note);
// The translated message alone at the same place.
void showMessage(QObject* control, const std::u16string& message);

// The text through the Dialog section while translation is on.
std::u16string translateDialogText(const std::u16string& text);
// A dialog title: translated, then cut to 63 units without splitting a surrogate pair.
std::u16string dialogTitle(const std::u16string& title);

// The checks that the items share. Each shows its message under the control when it fails. A number
// that converts is stored even when the range then refuses it.
bool parseIntegerInput(QObject* control, int32_t* value, int32_t min, int32_t max);
bool parseNumberInput(QObject* control, double* value, double min, double max);
bool checkNameCharacters(const DialogItem& item, const std::u16string& text);

class DialogItemText;
class DialogItemNameText;
class DialogItemMoveFrameText;
class DialogItemInteger;
class DialogItemNumber;
class DialogItemListBox;
class DialogItemStatic;
class DialogItemMargin;
class DialogItemConfirmButton;

// The base of every dialog: a modal window whose items are laid out in one column of labelled rows,
// with a bottom row of an optional footnote, extra buttons and the decide button. Made on the stack by
// its opener, run once with create(). UI thread only.
class DialogTemplate {
public:
    // The commands the procedure acts on.
    static constexpr int32_t kOk = Platform::Ui::DialogCommand::Ok;
    static constexpr int32_t kCancel = Platform::Ui::DialogCommand::Cancel;
    static constexpr int32_t kDecide = 6;
    static constexpr int32_t kFirstButton = 10000;

    // An extra button of the bottom row. Without a label no button is made, but its id still reaches
    // the callback, so that an item can make a button with that id itself.
    struct Button {
        std::u16string label;
        std::function<void()> callback;
        int32_t width = 0; // 0: four row heights
    };

    explicit DialogTemplate(std::u16string title) : title(std::move(title)) {}
    virtual ~DialogTemplate() = default;
    DialogTemplate(const DialogTemplate&) = delete;
    DialogTemplate& operator=(const DialogTemplate&) = delete;

    // Runs the dialog modally; true when it was decided, false when cancelled. A null owner means the
    // main window.
    bool create(int32_t minimumWidth, Platform::Ui::HostWindow* owner = nullptr);

    // The commands that the procedure does not end with; the result tells whether it used the message.
    virtual bool procMessage(DialogWindow& window, int32_t id, int32_t code);
    // After every control exists.
    virtual void onInitDialog() {}

    // Builds the window's controls; create() runs it before the modal loop.
    void createItems(DialogWindow& window, Platform::Ui::HostWindow* owner);
    // The dialog procedure: the commands of the window while it runs.
    void dialogProc(DialogWindow& window, int32_t id, int32_t code);

    template <class Item> Item* addItem(std::unique_ptr<Item> item) {
        Item* added = item.get();
        items.push_back(std::move(item));
        return added;
    }
    DialogItemText* addText(const std::u16string& label, const std::u16string& text);
    DialogItemText* addItemText(const std::u16string& text, bool required);
    DialogItemNameText* addNameText(const std::u16string& label, const std::u16string& text);
    DialogItemMoveFrameText* addMoveFrameText(const std::u16string& label, const std::u16string& text);
    DialogItemInteger* addInteger(const std::u16string& label, int32_t value, int32_t min, int32_t max);
    DialogItemNumber* addNumber(const std::u16string& label, double value, double min, double max);
    DialogItemListBox* addListBox(const std::u16string& label, int32_t index);
    DialogItemStatic* addStatic(const std::u16string& text);
    DialogItemMargin* addMargin(int32_t height);
    DialogItemConfirmButton* addConfirmButton(const std::u16string& secondText);

    std::u16string title;
    std::u16string footnote; // empty: none
    int32_t width = 0;       // the minimum client size, raised by the layout
    int32_t height = 0;
    bool decideButton = false;
    bool enterIgnored = false;
    // 0: the decide button, Enter deciding a dialog of one plain row, 1: the decide button, 2: no decide
    // button and Enter decides, 3: neither. With the decide button Enter decides only where it is 0 or
    // "EnableEnterSubmit" is on. Every dialog opens centred on its owner.
    int32_t buttonMode = 0;
    std::vector<std::unique_ptr<DialogItem>> items;
    std::vector<Button> buttons;
    int32_t rowHeight = 0; // set by the layout

private:
    bool submitAll();
    void placeWindow(DialogWindow& window, Platform::Ui::HostWindow* owner, int32_t clientWidth,
                     int32_t clientHeight);
    void createBottomRow(DialogWindow& window, int32_t y, int32_t clientWidth, int32_t footnoteWidth);
};

// Runs a dialog in place of its modal window, the lock and the modal scope still held: tests answer by
// writing the items' values and returning whether the dialog was decided. Returns the runner it replaced;
// null restores the modal window. UI thread only.
using DialogRunner = std::function<bool(DialogTemplate& dialog)>;
DialogRunner setDialogRunner(DialogRunner runner);

} // namespace Dialog

namespace System {

// A process-wide slot for a function object, and a plain function that calls it, for system calls that
// take a C comparison function. Filled and emptied around one synchronous call; UI thread only.
template <class Result, class... Args> class StaticCallback {
public:
    using Function = std::function<Result(Args...)>;

    static Function& slot() {
        static Function function;
        return function;
    }

    static Result callbackStatic(Args... args) {
        Function& function = slot();
        if (!function)
            throw System::Error::withNote("System::StaticCallback::callbackStatic", "no callback.");
        return function(args...);
    }
};

} // namespace System
