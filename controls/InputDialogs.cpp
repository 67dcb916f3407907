/*
 * Asks the user for scene properties, frame lengths, numbers, and names with labels. Each dialog
 * adds its rows, runs create, and reads the rows' values only when create reports success, so a
 * cancelled dialog leaves the caller's data as it was. The two services wrap these dialogs for
 * callers that want an optional answer, empty on cancel. The frame length dialog also works while
 * it is open, keeping its frames and seconds rows in step on every edit.
 */
#include "controls/InputDialogs.h"

#include "controls/MessageBox.h"
#include "core/Number.h"
#include "core/Text.h"
#include "timeline/EditService.h"
#include "timeline/FrameRate.h"

#include <cassert>
#include <cmath>
#include <limits>

namespace Dialog {

namespace {

constexpr int32_t kMinImageSize = 32;
constexpr int32_t kMaxImageSize = 16384;
constexpr double kMinFps = 0.001;
constexpr double kMaxFps = 1000.0;
constexpr int32_t kMaxSamplingRate = 3072000;
// Below the int32_t maximum of 2147483647, so a length at the limit still fits.
constexpr int32_t kMaxFrameLength = 2000000000;

std::u16string trimmedText(QObject* control) {
    std::u16string text = Platform::Ui::controlText(control);
    System::String::trim(text);
    return text;
}

// Halves away from zero; nothing for a count beyond 32 bits.
std::optional<int32_t> roundFrames(double frames) {
    // 2.5 becomes 3 and -2.5 becomes -3.
    const double rounded = std::round(frames);
    // The test is negated so that a NaN, which fails every comparison, is turned away as well.
    if (!(rounded >= std::numeric_limits<int32_t>::min() && rounded <= std::numeric_limits<int32_t>::max()))
        return std::nullopt;
    return int32_t(rounded);
}

} // namespace

// A null pointer leaves its row out, and the size row needs both width and height. Values go back
// through the same pointers after create succeeds, so the caller's variables must live until then.
bool SceneDialog::show(std::u16string* name, int32_t* width, int32_t* height, Edit::FrameRate* frameRate,
                       int32_t* samplingRate) {
    DialogItemText* nameItem = name ? addItemText(*name, true) : nullptr;
    DialogItemImageSize* sizeItem = nullptr;
    if (width && height)
        sizeItem = addItem(
            std::make_unique<DialogItemImageSize>(u"解像度", *width, *height, kMinImageSize, kMaxImageSize));
    DialogItemNumber* rateItem =
        frameRate ? addNumber(u"フレームレート", frameRate->getFps(), kMinFps, kMaxFps) : nullptr;
    DialogItemInteger* samplingItem =
        samplingRate ? addInteger(u"サンプリングレート", *samplingRate, 1, kMaxSamplingRate) : nullptr;
    if (!create(0))
        return false;
    if (nameItem)
        *name = nameItem->value;
    if (sizeItem) {
        *width = sizeItem->imageWidth;
        *height = sizeItem->imageHeight;
    }
    if (rateItem)
        frameRate->setFps(rateItem->value);
    if (samplingItem)
        *samplingRate = samplingItem->value;
    return true;
}

FrameLengthDialog::FrameLengthDialog(std::u16string title, int32_t rate, int32_t scale)
    : DialogTemplate(std::move(title)), rate(rate), scale(scale) {
    // Both values serve as divisors or factors in the conversions below, and a rate of zero would
    // divide by zero.
    assert(rate > 0 && scale > 0);
}

void FrameLengthDialog::build(int32_t frames, int32_t minFrames, int32_t maxFrames) {
    // One frame lasts scale / rate seconds: rate 30000 and scale 1001 give about 0.0334, so 300
    // frames are 10.01 seconds. The cast keeps this from being an integer division.
    const double secondsPerFrame = double(scale) / rate;
    // The seconds start empty: the frames row fills them when it gets its text.
    secondsItem = addNumber(u"秒数指定", 0.0, minFrames * secondsPerFrame, maxFrames * secondsPerFrame);
    framesItem = addInteger(u"フレーム数指定", frames, minFrames, maxFrames);
    buttonMode = 2;
}

// Only watches the edits; returning false leaves the message to the usual handling.
bool FrameLengthDialog::procMessage(DialogWindow&, int32_t, int32_t code) {
    if (code == Platform::Ui::DialogCommand::EditUpdate)
        syncLength();
    return false;
}

// Finds the edited row by comparing both texts with those seen last, then rewrites the other row.
// The new text is remembered before it is set, so the update that setting it causes finds nothing
// changed and the rows don't chase each other. At rate 30 and scale 1, typing 60 frames sets the
// seconds to 2, and the following update stops at the secondsChanged test.
void FrameLengthDialog::syncLength() {
    assert(framesItem->control && secondsItem->control);
    const std::u16string frames = trimmedText(framesItem->control);
    const bool framesChanged = frames != lastFrames;
    lastFrames = frames;
    const std::u16string seconds = trimmedText(secondsItem->control);
    const bool secondsChanged = seconds != lastSeconds;
    lastSeconds = seconds;

    // Frames win when both texts differ, as on the first call, where the frames row fills the
    // empty seconds.
    if (framesChanged) {
        const std::optional<int32_t> count = System::Number::parseInt(System::toUtf8String(frames));
        // Multiplying as double avoids a 32-bit overflow for large counts. Text that is no number
        // empties the seconds row.
        lastSeconds = count ? System::toShortDecimalString(double(*count) * scale / rate) : std::u16string();
        Platform::Ui::setControlText(secondsItem->control, lastSeconds);
        return;
    }
    if (!secondsChanged)
        return;
    const std::optional<double> time = System::Number::parseDouble(System::toUtf8String(seconds));
    // At 30000/1001, 1.5 seconds are 44.96 frames and become 45. The typed seconds stay as they
    // are, though 45 frames last 1.5015 seconds. Unreadable or too large a time empties the frames
    // row.
    const std::optional<int32_t> count = time ? roundFrames(*time * rate / scale) : std::nullopt;
    lastFrames = count ? System::toWideString(std::to_string(*count)) : std::u16string();
    Platform::Ui::setControlText(framesItem->control, lastFrames);
}

// Name and label serve as start values and as results; both keep their old content on cancel.
bool InputNameLabelDialog::show(const std::u16string& nameLabel, std::u16string& name, std::u16string& label,
                                const std::vector<std::u16string>& labelChoices) {
    DialogItemNameText* nameItem = addNameText(nameLabel, name);
    DialogItemNameComboBox* labelItem =
        addItem(std::make_unique<DialogItemNameComboBox>(u"ラベル", label, labelChoices));
    if (!create(0))
        return false;
    name = nameItem->value;
    label = labelItem->value;
    return true;
}

AliasDialog::AliasDialog(const std::u16string& name)
    : InputNameLabelDialog(translateDialogText(u"エイリアスを作成") + u" - " + name) {
}

std::optional<int32_t> CommandDialogService::askFrameLength(const std::u16string& title, int32_t frames) {
    Edit::FrameRate rate;
    // Without an edit service or a current scene, the default FrameRate does the conversion.
    if (const Edit::EditService* edit = Edit::EditService::instance(); edit && edit->currentScene()) {
        rate.rate = edit->currentScene()->videoRate;
        rate.scale = edit->currentScene()->videoScale;
    }
    FrameLengthDialog dialog(title, rate.rate, rate.scale);
    dialog.build(frames, 0, kMaxFrameLength);
    if (!dialog.create(0))
        return std::nullopt;
    return dialog.framesItem->value;
}

std::optional<double> CommandDialogService::askNumber(const std::u16string& title, const std::u16string& row,
                                                      double value) {
    // The row takes fractions, but its limits are those of a 32-bit integer.
    InputNumberDialog dialog(title, row, value, std::numeric_limits<int32_t>::min(),
                             std::numeric_limits<int32_t>::max());
    if (!dialog.create(0))
        return std::nullopt;
    return dialog.item->value;
}

// A problem passed in, such as the reason an earlier answer was turned down, shows in an error box
// before the dialog opens. The name row starts with the given name and the label starts empty;
// cancel gives no answer.
std::optional<Edit::AliasFile::AliasDialog::Answer>
AliasDialogService::askAlias(const std::u16string& title, const std::u16string& name,
                             const std::vector<std::u16string>& labels, const std::u16string& problem) {
    if (!problem.empty())
        showError(u"%s", problem.c_str());
    Dialog::AliasDialog dialog(title);
    Answer answer{name, {}};
    if (!dialog.show(Dialog::AliasDialog::kNameLabel, answer.name, answer.label, labels))
        return std::nullopt;
    return answer;
}

} // namespace Dialog
