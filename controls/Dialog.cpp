/*
 * Runs modal dialogs made of a list of items, and offers checks that read a control and show a
 * tooltip when they refuse its value. create either hands the dialog to an installed runner or
 * opens a window: createItems measures the items, sizes and places the window and adds the
 * controls, then exec runs while commands go to dialogProc. The dialog ends with 1 once submitAll
 * has passed, or with 0 on cancel. An exception thrown by a command closes the dialog and leaves
 * through create.
 */
#include "controls/Dialog.h"

#include "controls/ToolTips.h"
#include "controls/WindowClient.h"
#include "controls/WindowLock.h"
#include "core/Error.h"
#include "core/Number.h"
#include "core/Provider.h"
#include "core/SettingService.h"
#include "core/Text.h"
#include "core/TranslateService.h"
#include "media/TextFormat.h"
#include "platform/ui/HostWindow.h"
#include "platform/ui/Modal.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace Dialog {

namespace {

constexpr size_t kTitleLength = 63; // UTF-16 units
constexpr int32_t kMinimumColumn = 300;
constexpr int32_t kMargin = 12;
constexpr int32_t kRowGap = 6;
constexpr int32_t kLabelGap = 8;
constexpr char16_t kInvalidValue[] = u"値が不正です";
constexpr char16_t kBadCharacters[] = u"使用できない文字が含まれています";
// kNameCharactersNote shows this same set to the user; change both together.
constexpr char16_t kNameCharacters[] = u"\\/:*?\"'<>|%=,.";
constexpr char16_t kNameCharactersNote[] = u"  \\ / :*? \"'<>|%=,.";

std::u16string translated(Translate::Map map, const std::u16string& text) {
    const Translate::TranslateService* translator = Translate::TranslateService::instance();
    // Without a translator, or with translation switched off, the text is returned as it came.
    if (!translator || !Translate::isEnabled())
        return text;
    return translator->translate(map, text.c_str());
}

struct TextSize {
    int32_t width = 0;
    int32_t height = 0;
};

TextSize measure(const Canvas::TextFont& font, const std::u16string& text) {
    const Canvas::TextMetrics metrics = Canvas::measureText(font, text);
    // Rounded up, so that a box of this size is not a fraction too small for the text.
    return {int32_t(std::ceil(metrics.width)), int32_t(std::ceil(metrics.height))};
}

DialogFonts dialogFonts() {
    const Resource::GdiFontList fonts;
    return {fonts.normal, fonts.bold};
}

bool enterSubmits() {
    const Setting::SettingService* settings = Setting::SettingService::instance();
    return settings && settings->enableEnterSubmit != 0;
}

Platform::Ui::HostWindow* mainWindow() {
    auto* windows = System::findService<Window::ClientService>();
    return windows ? windows->mainWindow() : nullptr;
}

// Holds the one runner shared by create and setDialogRunner; it is empty until one is set. The
// reference lets setDialogRunner exchange it in place.
DialogRunner& dialogRunner() {
    static DialogRunner runner;
    return runner;
}

} // namespace

// The base versions of create, submit and update throw, so an item type must override those that
// its dialog reaches.
void DialogItem::create(DialogWindow&, int32_t, int32_t, int32_t, int32_t) {
    throw System::Error::withNote("Dialog::DialogItem::create", "not implement.");
}

bool DialogItem::submit() {
    throw System::Error::withNote("Dialog::DialogItem::submit", "not implement.");
}

void DialogItem::update() {
    throw System::Error::withNote("Dialog::DialogItem::update", "not implement.");
}

void DialogItem::hookControl() {
    // Needs control to be set already, so an item calls this after making its control. The
    // registered function captures this item, which must therefore outlive the registration.
    if (!messageHook || !control)
        return;
    Window::Subclass::registerProc(
        subclass, control,
        [this](Window::Subclass&, QObject* window, QEvent* event) { return messageHook(window, event); });
}

void showInvalid(QObject* control, const std::u16string& message, const std::u16string& note) {
    const Platform::Ui::Box box = Platform::Ui::controlScreenBox(control);
    Window::ToolTips::showForWindow({box.x, box.y, box.width, box.height}, message, note);
}

void showMessage(QObject* control, const std::u16string& message) {
    const Platform::Ui::Box box = Platform::Ui::controlScreenBox(control);
    // Placed one unit below the control: for y = 100 and a height of 20 the tip starts at 121.
    Window::ToolTips::show({box.x, box.y + box.height + 1}, translated(Translate::Map::Message, message),
                           Window::ToolTips::kWindowHideMs);
}

std::u16string translateDialogText(const std::u16string& text) {
    return translated(Translate::Map::Dialog, text);
}

std::u16string dialogTitle(const std::u16string& title) {
    std::u16string text = translateDialogText(title);
    if (text.size() <= kTitleLength)
        return text;
    size_t cut = kTitleLength;
    // If the last kept unit is the first half of a surrogate pair, its second half would be cut
    // off, so it is dropped too and the title has 62 units.
    const char16_t last = text[cut - 1];
    if (last >= 0xD800 && last <= 0xDBFF)
        --cut;
    text.resize(cut);
    return text;
}

bool parseIntegerInput(QObject* control, int32_t* value, int32_t min, int32_t max) {
    const std::u16string text = Platform::Ui::controlText(control);
    std::optional<int32_t> parsed;
    if (!text.empty())
        parsed = System::Number::parseInt(System::toUtf8String(text));
    // The value is stored even when it is out of range, and left alone when the text is empty or
    // cannot be parsed. With a range of 1 to 100, the input 250 stores 250, shows "(1 - 100)" and
    // returns false, so callers must go by the result.
    if (parsed)
        *value = *parsed;
    if (parsed && min <= *parsed && *parsed <= max)
        return true;
    showInvalid(control, kInvalidValue, System::String::format(u"(%d - %d)", min, max));
    return false;
}

bool parseNumberInput(QObject* control, double* value, double min, double max) {
    std::u16string text = Platform::Ui::controlText(control);
    // Spaces around the number are removed first, which parseIntegerInput does not do itself.
    System::String::trim(text);
    std::optional<double> parsed;
    if (!text.empty())
        parsed = System::Number::parseDouble(System::toUtf8String(text));
    if (parsed)
        *value = *parsed;
    // Written so that a NaN, which fails both comparisons, is refused. As with integers, *value
    // may already hold the refused number.
    if (parsed && min <= *parsed && *parsed <= max)
        return true;
    showInvalid(control, kInvalidValue, System::String::format(u"(%.16lg - %.16lg)", min, max));
    return false;
}

bool checkNameCharacters(const DialogItem& item, const std::u16string& text) {
    // An empty text passes; an item that needs a name must check for that itself.
    if (text.find_first_of(kNameCharacters) == std::u16string::npos)
        return true;
    showInvalid(item.control, kBadCharacters, kNameCharactersNote);
    return false;
}

DialogRunner setDialogRunner(DialogRunner runner) {
    // Returns the former runner, so that a caller can put it back later.
    return std::exchange(dialogRunner(), std::move(runner));
}

bool DialogTemplate::create(int32_t minimumWidth, Platform::Ui::HostWindow* owner) {
    Window::ToolTips::hide();
    Window::WindowLock lock;
    // An installed runner takes the place of the window: no items are measured or created, and its
    // answer is the result.
    if (const DialogRunner& runner = dialogRunner()) {
        bool decided = false;
        Platform::Ui::runModal([&] { decided = runner(*this); });
        return decided;
    }
    // createItems takes the larger of these and the size it needs, so minimumWidth is a lower
    // bound, and the height must restart at 0 or an earlier run's height would remain.
    width = minimumWidth;
    height = 0;
    if (!owner)
        owner = mainWindow();
    // Failures inside the modal loop end it and leave create(); Qt's loop must not be unwound.
    std::exception_ptr failure;
    // The callback reaches the window through this pointer, which is null until the window is
    // built; no command may be handled before then.
    DialogWindow* running = nullptr;
    DialogWindow window(owner, dialogTitle(title), [&](int32_t id, int32_t code) {
        // After a failure further commands are dropped while the loop winds down, so the first
        // exception is the one kept.
        if (failure)
            return;
        try {
            dialogProc(*running, id, code);
        } catch (...) {
            failure = std::current_exception();
            running->end(0);
        }
    });
    running = &window;
    createItems(window, owner);
    const int32_t result = window.exec();
    if (failure)
        std::rethrow_exception(failure);
    return result != 0;
}

bool DialogTemplate::procMessage(DialogWindow&, int32_t, int32_t) {
    return false;
}

bool DialogTemplate::submitAll() {
    // Stops at the first refusal and leaves the dialog open. submit has by then already run on the
    // items before it, and runs on them again at the next try.
    for (const std::unique_ptr<DialogItem>& item : items) {
        if (!item->submit())
            return false;
    }
    return true;
}

void DialogTemplate::dialogProc(DialogWindow& window, int32_t id, int32_t code) {
    // enterIgnored holds back kOk only. The visible OK button sends kDecide, so it works even when
    // Enter is ignored.
    if (id == kOk && !enterIgnored && submitAll())
        window.end(1);
    else if (id == kCancel)
        window.end(0);
    else if (id == kDecide && submitAll())
        window.end(1);
    // Button ids are kFirstButton plus the index in buttons. The lower bound is tested first, as a
    // negative difference would turn into a huge size_t. Ids outside this range go on to
    // procMessage, even when the dialog has just been ended above.
    if (id >= kFirstButton && size_t(id - kFirstButton) < buttons.size()) {
        buttons[size_t(id - kFirstButton)].callback();
        return;
    }
    procMessage(window, id, code);
}

void DialogTemplate::createItems(DialogWindow& window, Platform::Ui::HostWindow* owner) {
    const DialogFonts fonts = dialogFonts();
    window.setFont({fonts.normal.family, int32_t(fonts.normal.size)});
    rowHeight = measure(fonts.normal, u"!#@/").height;
    if (rowHeight > 0)
        rowHeight += 4;

    bool severalRows = items.size() > 1;
    int32_t column = kMinimumColumn;
    // Each row adds its gap, so starting at 18 leaves a margin of 12 above the first row and below
    // the last. With a rowHeight of 20, one plain row needs 18 + 6 + 20 = 44, and a bottom row
    // adds 12 + 20 for a total of 76.
    int32_t running = 18;
    int32_t widestLabel = 0;
    bool anyLabel = false;
    for (const std::unique_ptr<DialogItem>& item : items) {
        item->measure(fonts);
        column = std::max(column, item->width);
        // A height of 0 after measuring stands for one plain row. An item with a height of its own
        // counts as several rows, even when it is the only item.
        if (item->height != 0)
            severalRows = true;
        else
            item->height = rowHeight;
        running += kRowGap + item->height;
        if (!item->label.empty()) {
            anyLabel = true;
            widestLabel =
                std::max(widestLabel, measure(fonts.normal, translateDialogText(item->label)).width);
        }
    }
    const int32_t footnoteWidth =
        footnote.empty() ? 0 : measure(fonts.normal, translateDialogText(footnote)).width;
    // The label column is as wide as the widest translated label plus a gap, so the controls line
    // up; without labels it takes no space.
    const int32_t labelColumn = anyLabel ? widestLabel + kLabelGap : 0;
    const int32_t neededWidth = column + 2 * kMargin + labelColumn;

    // Even a dialog of one row shows OK: nothing else tells the user that Enter takes its value. Enter
    // still decides it, as the key cannot be pressed by mistake while moving between rows.
    decideButton = buttonMode == 0 || buttonMode == 1;
    const bool bottomRow = decideButton || !buttons.empty() || !footnote.empty();
    const int32_t neededHeight = running + (bottomRow ? kMargin + rowHeight : 0);
    const bool enterMayMislead = buttonMode == 1 || severalRows;
    // Mode 3 ignores Enter in any case. In mode 0 with two rows Enter works only if the setting
    // allows it, while with one plain row it works regardless. Mode 2 has no OK button, so Enter
    // is not ignored there.
    enterIgnored = buttonMode == 3 || (decideButton && enterMayMislead && !enterSubmits());
    width = std::max(neededWidth, width);
    height = std::max(neededHeight, height);
    placeWindow(window, owner, width, height);

    int32_t y = kMargin;
    for (const std::unique_ptr<DialogItem>& item : items) {
        if (!item->label.empty())
            window.addLabel(translateDialogText(item->label), {kMargin, y, labelColumn, rowHeight},
                            {.centreVertically = true});
        item->create(window, labelColumn + kMargin, y, std::max(width - labelColumn - 2 * kMargin, 0),
                     item->height);
        y += kRowGap + item->height;
    }
    if (bottomRow)
        createBottomRow(window, y + kRowGap, width, footnoteWidth);
    // Called last, when the items and buttons exist and can be filled or changed.
    onInitDialog();
}

void DialogTemplate::placeWindow(DialogWindow& window, Platform::Ui::HostWindow* owner, int32_t clientWidth,
                                 int32_t clientHeight) {
    // Resizing comes first because centring needs the outer frame's size, not the client size. For
    // an owner at x = 100 with a width of 800 and a frame of 330, x becomes (100 + 900 - 330) / 2
    // = 335.
    const Platform::Ui::Box frame = window.resize(clientWidth, clientHeight);
    const Platform::Ui::Box area = Platform::Ui::windowScreenBox(owner);
    const int32_t right = area.x + area.width;
    const int32_t bottom = area.y + area.height;
    window.moveTo((area.x + right - frame.width) / 2, (area.y + bottom - frame.height) / 2);
}

void DialogTemplate::createBottomRow(DialogWindow& window, int32_t y, int32_t clientWidth,
                                     int32_t footnoteWidth) {
    int32_t left = kMargin;
    if (!footnote.empty()) {
        window.addLabel(translateDialogText(footnote), {kMargin, y, footnoteWidth, rowHeight}, {});
        left = 2 * kMargin + footnoteWidth;
    }
    for (size_t i = 0; i < buttons.size(); ++i) {
        const Button& button = buttons[i];
        // A button without a label is not shown, but it keeps its index, so the ids of those after
        // it still match buttons in dialogProc.
        if (button.label.empty())
            continue;
        const int32_t buttonWidth = button.width != 0 ? button.width : 4 * rowHeight;
        window.addButton(kFirstButton + int32_t(i), translateDialogText(button.label),
                         {std::min(clientWidth - buttonWidth - kMargin, left), y, buttonWidth, rowHeight},
                         false, true);
        left += kMargin + buttonWidth;
    }
    if (decideButton)
        window.addButton(
            kDecide, translateDialogText(u"OK"),
            {std::max(clientWidth - 4 * rowHeight - kMargin, kMargin), y, 4 * rowHeight, rowHeight}, false,
            true);
}

} // namespace Dialog
