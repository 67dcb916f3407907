/*
 * Implements a numeric field that is dragged, stepped, scrolled or typed into. The value is an
 * integer count of units, with unitsPerOne_ units making 1.0, so the text and the arithmetic stay
 * exact until the owner reads a double. User input passes through applyValue, which clamps,
 * refreshes the text, repaints and then reports the change, while setParameter and setValue store
 * silently. The drag surface and the text field share the same area and take turns, and the
 * editing_ flag pairs each begin callback with one end callback.
 */
#include "controls/SliderInput.h"

#include "controls/ButtonIcons.h"
#include "controls/WindowMouseService.h"
#include "core/Config.h"
#include "core/Number.h"
#include "core/SettingService.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace Control {

using Window::BrushSlot;

namespace {

// The widest text a slider is expected to show, for deciding whether the step buttons fit.
constexpr char16_t kWidestText[] = u"-999999.000";
constexpr int32_t kMaxDigits = 9; // 10^9 times a 32-bit value still fits 64 bits
// At this floor one unit takes 20 pixels of dragging.
constexpr float kMinPixelRate = 0.05f;
constexpr int32_t kMarkedWidth = 9; // narrower buttons show neither marks nor the position
constexpr int32_t kMarkerWidth = 4;
int64_t powerOfTen(int32_t digits) {
    int64_t power = 1;
    for (int32_t i = 0; i < digits; ++i)
        power *= 10;
    return power;
}

// Halves away from zero, held to the 32-bit range; NaN gives 0.
int32_t roundToInt32(double value) {
    if (std::isnan(value))
        return 0;
    const double rounded = std::round(value);
    // Clamped before the cast, because converting a double outside the int32_t range is undefined.
    return int32_t(std::clamp(rounded, double(std::numeric_limits<int32_t>::min()),
                              double(std::numeric_limits<int32_t>::max())));
}

// Halves an even step, else takes two fifths of it: 100, 50, 25, 10, 5, 2, 1.
int32_t reduceStep(int32_t step) {
    // A step of 1 would become 0, so callers stop at 1.
    return step % 2 == 0 ? step / 2 : step * 2 / 5;
}

} // namespace

// Without a setting service or loaded settings the defaults of SliderOptions apply.
SliderOptions readSliderOptions() {
    SliderOptions options;
    const Setting::SettingService* settings = Setting::SettingService::instance();
    if (!settings || !settings->system.settings)
        return options;
    const SliderOptions defaults;
    System::Config group("Setting");
    System::Config::Int moveMode(group, "SliderMoveMode", &options.moveMode, defaults.moveMode);
    System::Config::Int moveRatio(group, "SliderMoveRatio", &options.moveRatio, defaults.moveRatio);
    System::Config::Int directMove(group, "SliderDirectMove", &options.directMove, defaults.directMove);
    group.load(*settings->system.settings);
    return options;
}

// Example with mode 1 and ratio 100: a range of -10000 to 10000 with 100 units per one on a 1920
// pixel screen gives 20000 / 1920, about 10.4 units per pixel. snapStep falls 100, 50, 25, 10 and
// stops there, and slowStep goes on down to 1.
DragRates computeDragRates(int32_t minimum, int32_t maximum, int32_t unitsPerOne,
                           const SliderOptions& options, int32_t screenWidth, int32_t controlWidth) {
    // Subtracted as doubles, since the difference of two 32-bit limits may not fit 32 bits.
    double range = double(maximum) - double(minimum);
    double divisor = 1.0;
    if (options.moveMode == 0)
        range = unitsPerOne;
    else if (options.moveMode == 1)
        divisor = std::max(screenWidth, 1);
    else
        divisor = std::max(controlWidth, 1);
    DragRates rates;
    // A pixel is worth at most ten whole ones before the ratio is applied. The floor comes last,
    // so even a ratio of 0 leaves a drag that moves.
    const double rate = std::min(range / divisor, 10.0 * unitsPerOne);
    rates.pixelRate = std::max(float(rate * options.moveRatio / 100.0), kMinPixelRate);
    rates.snapStep = unitsPerOne;
    while (rates.snapStep > 1 && float(rates.snapStep) > rates.pixelRate)
        rates.snapStep = reduceStep(rates.snapStep);
    rates.slowStep = unitsPerOne;
    // Ends with ten slow steps no larger than one normal pixel, or with 1 when the rate is too
    // small for that.
    while (rates.slowStep > 1 && 10.0f * float(rates.slowStep) > rates.pixelRate)
        rates.slowStep = reduceStep(rates.slowStep);
    return rates;
}

int32_t decimalDigits(int32_t unitsPerOne) {
    assert(unitsPerOne >= 1);
    for (int32_t digits = 0; digits <= kMaxDigits; ++digits) {
        // 8 units per one need three digits, as 1000 is the first power of ten that 8 divides.
        if (powerOfTen(digits) % unitsPerOne == 0)
            return digits;
    }
    // No power fits, as with 3 or 60 units per one, so the digits follow the size: 3 gives one
    // digit, 60 gives two.
    int32_t digits = 0;
    while (digits < kMaxDigits && powerOfTen(digits) < unitsPerOne)
        ++digits;
    return digits;
}

// Uses integers throughout, so no binary fraction shows up in the text. -5 at 8 units per one with
// 3 digits scales to -5000, divides to -625, is padded to "0625" and becomes "-0.625".
std::u16string formatUnits(int32_t value, int32_t unitsPerOne, int32_t digits) {
    assert(unitsPerOne >= 1 && digits >= 0 && digits <= kMaxDigits);
    const int64_t scaled = int64_t(value) * powerOfTen(digits);
    int64_t shown = scaled / unitsPerOne;
    const int64_t rest = scaled % unitsPerOne;
    // Division truncates toward zero, so a remainder of half or more moves the result one away
    // from zero: 2 at 3 units per one with one digit is 20 / 3, 6 with remainder 2, shown as 0.7.
    if (2 * std::abs(rest) >= unitsPerOne)
        shown += rest < 0 ? -1 : 1;
    std::string digitsText = std::to_string(std::abs(shown));
    // Pads until at least one digit is left in front of the point.
    if (digitsText.size() < size_t(digits) + 1)
        digitsText.insert(0, size_t(digits) + 1 - digitsText.size(), '0');
    if (digits > 0)
        digitsText.insert(digitsText.size() - size_t(digits), 1, '.');
    // The sign comes from the rounded number, so a value that rounds to zero shows no minus.
    if (shown < 0)
        digitsText.insert(0, 1, '-');
    return std::u16string(digitsText.begin(), digitsText.end());
}

std::optional<int32_t> parseUnits(std::u16string_view text, int32_t unitsPerOne) {
    std::string narrow;
    for (char16_t unit : text) {
        // Stops at the first character outside ASCII, which keeps the narrowing cast lossless and
        // still lets the part before it count.
        if (unit >= 0x80)
            break;
        narrow.push_back(char(unit));
    }
    const std::optional<double> number = System::Number::parseDouble(narrow);
    if (!number || std::isnan(*number))
        return std::nullopt;
    // "1.5" at 100 units per one gives 150.
    return roundToInt32(*number * unitsPerOne);
}

SliderInputControl::SliderButton::SliderButton(SliderInputControl& owner)
    : ButtonControl(owner.parts, 0, 0, 0, 0), owner_(owner) {
}

SliderInputControl::SliderButton::Modifiers SliderInputControl::SliderButton::readModifiers() const {
    const bool shift = mouseService().isKeyHeld(Platform::Ui::Key::Shift);
    const bool alt = mouseService().isKeyHeld(Platform::Ui::Key::Menu);
    // With directMove 0, Alt selects direct dragging. Otherwise direct is the default and Shift
    // switches to the slow drag.
    const bool direct = readSliderOptions().directMove == 0 ? alt : !shift;
    return {shift, direct};
}

int32_t SliderInputControl::SliderButton::directValue(int32_t pointerX) const {
    const int64_t range = int64_t(owner_.maximum_) - owner_.minimum_;
    // The offset is multiplied before it is divided, in 64 bits: 50 pixels into a width of 200
    // over 0 to 1000 gives 250.
    const int64_t along = int64_t(pointerX) - fullRect().x;
    // The inner max calls prevent a division by zero width and an upper clamp bound below the
    // lower one, which std::clamp does not allow.
    return int32_t(std::clamp<int64_t>(owner_.minimum_ + along * range / std::max(fullRect().width, 1),
                                       owner_.minimum_, std::max(owner_.minimum_, owner_.maximum_)));
}

void SliderInputControl::SliderButton::onMouseMove(int32_t, int32_t) {
    if (readSliderOptions().directMove == 0)
        mouseService().cursor.asked = Window::Cursor::SlideX;
}

void SliderInputControl::SliderButton::onLButtonDown(int32_t x, int32_t y) {
    // Comes before any value change, so the owner hears the begin callback before the first change
    // of the gesture.
    owner_.beginEdit();
    Window::WindowMouseService& router = mouseService();
    router.startDrag(x, y, owner_.hidePointerWhileDragging ? Window::Cursor::Hidden : Window::Cursor::Pick);
    // A relative drag computes each value from this base and the whole distance since the anchor,
    // so rounding errors do not add up.
    baseValue_ = owner_.value_;
    modifiers_ = readModifiers();
    if (modifiers_.direct)
        owner_.applyValue(directValue(rect().x + x));
    procPaint();
}

void SliderInputControl::SliderButton::onMouseDrag(int32_t dx, int32_t dy) {
    Window::WindowMouseService& router = mouseService();
    // A changed modifier starts the drag again where the pointer is, so the value does not jump.
    const Modifiers now = readModifiers();
    if (now != modifiers_) {
        modifiers_ = now;
        baseValue_ = owner_.value_;
        router.dragAnchor = {router.dragAnchor.x + dx, router.dragAnchor.y + dy};
        // The distance so far is now part of the anchor, so counting it again would move the value
        // twice.
        dx = 0;
    }
    // Tested before slow, so direct dragging wins when Alt and Shift are both held.
    if (modifiers_.direct) {
        owner_.applyValue(directValue(router.dragAnchor.x + dx));
        return;
    }
    if (modifiers_.slow) {
        owner_.applyValue(baseValue_ + int64_t(dx) * owner_.rates_.slowStep);
        return;
    }
    const int64_t moved = std::llround(double(dx) * owner_.rates_.pixelRate);
    // Snaps the movement and not the value: at 10.4 units per pixel and a snapStep of 10, 7 pixels
    // make 73 units, cut to 70, and a base of 5 becomes 75. The remainder has the sign of the
    // movement, so leftward drags are cut toward zero too.
    owner_.applyValue(baseValue_ + moved - moved % owner_.rates_.snapStep);
}

bool SliderInputControl::SliderButton::onDragKeyDown(uint32_t key) {
    int32_t step = 0;
    if (key == Platform::Ui::Key::Left)
        step = -1;
    else if (key == Platform::Ui::Key::Right)
        step = 1;
    else
        return false;
    // The base moves along with the value, otherwise the next relative mouse move would undo the
    // key step.
    baseValue_ += step;
    owner_.stepBy(step);
    return true;
}

void SliderInputControl::SliderButton::onLButtonUp(int32_t, int32_t) {
    const Window::WindowMouseService& router = mouseService();
    // Only a press without movement opens the text field. In direct mode such a press has already
    // set the value, so there it takes a double click.
    if (router.moved)
        return;
    if (modifiers_.direct && !router.doubleClick)
        return;
    owner_.enterTextMode();
}

void SliderInputControl::SliderButton::onCaptureLost() {
    // Ends the gesture begun in onLButtonDown. After a click that opened the text field it is
    // already ended, and this call does nothing.
    owner_.endEdit();
    procPaint();
}

void SliderInputControl::SliderButton::procPaint() {
    // enterTextMode clears hitTestable, so the repaint in applyValue does not draw the button over
    // the field while the user types.
    if (!paintable() || !hitTestable)
        return;
    auto scope = clipToVisible();
    originAtCorner();
    const int32_t w = fullRect().width, h = fullRect().height;
    if (!enabled) {
        fillRect(0, 0, w, h, brush(BrushSlot::Grouping));
        return;
    }
    const bool lit = pressed || hovered;
    fillRect(0, 0, w, h,
             brush(pressed ? BrushSlot::ButtonBodySelect
                   : lit   ? BrushSlot::ButtonBodyHover
                           : BrushSlot::ButtonBody));
    // The side marks belong to the idle look and the position marker to the hovered or pressed
    // one, so they never overlap.
    if (!lit && w >= kMarkedWidth)
        drawMarks(w, h);
    if (lit && owner_.positionMarker && owner_.maximum_ > owner_.minimum_ && w >= kMarkedWidth)
        drawPosition(w, h);
    drawText(w, h);
}

void SliderInputControl::SliderButton::drawMarks(int32_t w, int32_t h) {
    Media::Brush& border = brush(BrushSlot::Border);
    if (owner_.leftMark) {
        fillRect(0, 0, 2, h, border);
        fillRect(3, 0, 4, h, border);
    }
    if (owner_.rightMark) {
        fillRect(w - 4, 0, w - 3, h, border);
        fillRect(w - 2, 0, w, h, border);
    }
}

void SliderInputControl::SliderButton::drawPosition(int32_t w, int32_t h) {
    // The marker's own width is taken off the travel so that it stays inside: at width 104 the
    // middle of the range lands at 50 and the maximum at 100. The caller makes sure that the range
    // is not empty.
    const double along = double(int64_t(owner_.value_) - owner_.minimum_) * (w - kMarkerWidth) /
                         double(int64_t(owner_.maximum_) - owner_.minimum_);
    const int32_t p = int32_t(std::lround(along));
    fillRect(p, 0, p + kMarkerWidth, h, brush(BrushSlot::SliderCursor));
}

void SliderInputControl::SliderButton::drawText(int32_t w, int32_t h) {
    const bool zero = owner_.value_ == 0 && !owner_.zeroText.empty();
    const std::u16string& shown = zero ? owner_.zeroText : owner_.text_;
    if (shown.empty())
        return;
    auto layout = Resource::TextLayout::create(*owner_.textFormat_, shown);
    const Canvas::TextMetrics size = Resource::TextLayout::getMetrics(*layout);
    drawTextLayout(*layout, (float(w) - size.width) / 2, (float(h) - size.height) / 2,
                   brush(BrushSlot::Text));
}

SliderInputControl::SliderEdit::SliderEdit(SliderInputControl& owner) : TextModeEdit(owner) {
    receivesWheel = true;
}

void SliderInputControl::SliderEdit::onMouseWheel(int32_t, int32_t, int32_t delta) {
    owner_.wheelInEdit(delta);
}

// parts is declared before the child controls because they are constructed with it. In the body
// updateFont has to precede procMove, which needs the measured text width to decide on the step
// buttons.
SliderInputControl::SliderInputControl(Window::ControlHost& host, int32_t x, int32_t y, int32_t w, int32_t h,
                                       Resource::TextFormatList& formats)
    : WindowControlRenderTarget(host, x, y, w, h), parts(*host.owner, depth(), &visibleRect(), &fullRect()),
      stepDown(parts, 0, 0, 1, 0, &IconDash), stepUp(parts, 0, 0, 1, 0, &IconPlusWide), button(*this),
      edit(*this), formats_(&formats), textFormat_(&formats[Resource::TextFormatList::EditControl]) {
    // Press and release enclose the clicks, so several steps during one hold reach the owner as
    // one gesture.
    stepDown.pressCallback = [this](ButtonControl&) { beginEdit(); };
    stepDown.clickCallback = [this](ButtonControl&) { stepBy(-1); };
    stepDown.releaseCallback = [this](ButtonControl&) { endEdit(); };
    stepUp.pressCallback = [this](ButtonControl&) { beginEdit(); };
    stepUp.clickCallback = [this](ButtonControl&) { stepBy(1); };
    stepUp.releaseCallback = [this](ButtonControl&) { endEdit(); };
    edit.onTextChanged = [this](EditControl&) { applyTypedText(); };
    updateFont();
    updateText();
    procMove();
}

SliderInputControl::~SliderInputControl() = default;

void SliderInputControl::updateFont() {
    textFormat_ = &(*formats_)[Resource::TextFormatList::EditControl];
    // Only the width is stored here; whether the step buttons fit is decided again when procMove
    // next runs.
    widestTextWidth_ = Resource::TextLayout::getSize(*textFormat_, kWidestText);
    edit.setTextFormat(*textFormat_);
    edit.setInputFilter(InputFilters::numberPart);
}

void SliderInputControl::setParameter(double value, double minimum, double maximum, double step) {
    const double given = value;
    // valueMap must be set when valueMapped is, as calling an empty std::function throws. The
    // minimum is mapped with the flag false and the maximum with true, and mappedStep replaces the
    // given step.
    if (valueMapped) {
        value = valueMap(value, false);
        minimum = valueMap(minimum, false);
        maximum = valueMap(maximum, true);
        step = mappedStep;
    }
    assert(step > 0.0);
    // With a step of 0.01, a value of 0.5 in 0 to 1 becomes 50 in 0 to 100, with 100 units per one
    // and two digits.
    givenValue_ = roundToInt32(value / step);
    minimum_ = roundToInt32(minimum / step);
    maximum_ = roundToInt32(maximum / step);
    unitsPerOne_ = std::max(roundToInt32(1.0 / step), 1);
    digits_ = decimalDigits(unitsPerOne_);
    // Takes the unmapped value, because setValue applies the map itself.
    setValue(given);
    // The digits may have changed while the value stayed.
    updateText();
    copyTextToEdit();
    updateRates();
}

void SliderInputControl::setValue(double value) {
    // Uses the same flag as getValue, so that the two maps are applied as a pair. Nothing is
    // repainted here, which is left to the caller.
    if (valueMapped)
        value = valueMap(value, flagOfValue());
    const int32_t units =
        std::clamp(roundToInt32(value * unitsPerOne_), minimum_, std::max(minimum_, maximum_));
    if (units == value_)
        return;
    value_ = units;
    updateText();
    copyTextToEdit();
}

double SliderInputControl::getValue() const {
    const double value = double(value_) / unitsPerOne_;
    return valueMapped ? inverseMap(value, flagOfValue()) : value;
}

void SliderInputControl::updateText() {
    // Leaves text_ empty, so the text field opens blank on a zero that has its own wording.
    if (value_ == 0 && !zeroText.empty()) {
        text_.clear();
        return;
    }
    text_ = formatUnits(value_, unitsPerOne_, digits_);
}

void SliderInputControl::beginEdit() {
    if (editing_)
        return;
    // Set before the callback, so a nested call finds the gesture open and does not report it
    // twice.
    editing_ = true;
    if (beginEditCallback)
        beginEditCallback(*this);
}

void SliderInputControl::endEdit() {
    if (!editing_)
        return;
    editing_ = false;
    if (endEditCallback)
        endEditCallback(*this);
}

// Takes 64 bits so that callers can add steps or drag distances to a value near the 32-bit limits
// without overflow. The text and the button are brought up to date before changeCallback runs, so
// the owner sees the new state.
bool SliderInputControl::applyValue(int64_t units, bool typed) {
    const int32_t held = int32_t(std::clamp<int64_t>(units, minimum_, std::max(minimum_, maximum_)));
    if (held == value_)
        return false;
    value_ = held;
    updateText();
    if (!typed)
        copyTextToEdit();
    button.procPaint();
    if (changeCallback)
        changeCallback(*this);
    return true;
}

void SliderInputControl::copyTextToEdit() {
    edit.setText(text_);
    edit.select(int32_t(text_.size()), int32_t(text_.size()));
}

void SliderInputControl::applyTypedText() {
    // Opens a gesture at the first edit, and later edits join it until the text field is left.
    beginEdit();
    const std::u16string& typed = edit.text();
    if (typed.empty()) {
        // An emptied field falls back to the value last passed to setParameter, held to the range.
        applyValue(givenValue_, true);
        return;
    }
    // Text that is not yet a number, such as a lone minus, leaves the value alone.
    if (const std::optional<int32_t> units = parseUnits(typed, unitsPerOne_))
        applyValue(*units, true);
}

// A forward notch lowers the value.
void SliderInputControl::wheelInEdit(int32_t delta) {
    if (delta == 0)
        return;
    beginEdit();
    // Starts from what the field says, which may lie outside the range, and from the current value
    // if it is no number. At 100 units per one, "5.00" and a forward notch give 499 units, shown
    // as "4.99".
    const int32_t typed = parseUnits(edit.text(), unitsPerOne_).value_or(value_);
    applyValue(int64_t(typed) + (delta > 0 ? -1 : 1), true);
    // applyValue leaves the field alone for typed input, and a clamped value may not have changed,
    // so the text is always written back here.
    copyTextToEdit();
}

void SliderInputControl::stepBy(int32_t units) {
    applyValue(int64_t(value_) + units);
}

void SliderInputControl::enterTextMode() {
    // Closes the gesture of the mouse press; typing will begin its own.
    endEdit();
    edit.shown = true;
    button.hitTestable = false;
    Window::WindowClient::layoutControls(parts);
    edit.setText(text_);
    // Everything is selected, so the first typed character replaces the old number.
    edit.select(0, int32_t(text_.size()));
    // The qualified name calls EditControl's own version even if a derived class overrides it.
    edit.EditControl::setFocus(true);
    edit.setImeAttached(false);
    procPaint();
}

void SliderInputControl::leaveTextMode() {
    if (!edit.shown)
        return;
    // Typing and scrolling leave their gesture open, and this is where it ends.
    endEdit();
    edit.shown = false;
    button.hitTestable = true;
    Window::WindowClient::layoutControls(parts);
    procPaint();
}

// The rates depend on the range, the units and the width, so setParameter and procMove both call
// this. A changed move mode or ratio therefore takes effect at the next of those calls, while
// directMove is read afresh during a drag.
void SliderInputControl::updateRates() {
    const Setting::SettingService* settings = Setting::SettingService::instance();
    const int32_t screenWidth = settings ? settings->system.screenWidth : 1920;
    rates_ = computeDragRates(minimum_, maximum_, unitsPerOne_, readSliderOptions(), screenWidth,
                              fullRect().width);
}

void SliderInputControl::showStepButtons(bool shown) {
    stepButtonsShown_ = shown;
    stepDown.hitTestable = shown;
    stepUp.hitTestable = shown;
}

void SliderInputControl::procMove() {
    const int32_t half = fullRect().height / 2;
    // Each step button is half the height wide: at height 24 and a widest text of 60, they appear
    // from a width of 84. stepButtonsAlways skips this test, but stepButtonsHidden still wins.
    const bool fits = stepButtonsAlways || fullRect().width >= widestTextWidth_ + 2 * half;
    const bool shown = !stepButtonsHidden && half > 0 && fits;
    showStepButtons(shown);
    stepDown.setLayout(0, 0, std::max(half, 1), 0);
    stepUp.setLayout(-std::max(half, 1), 0, std::max(half, 1), 0);
    // Hidden step buttons give their space to the number.
    const int32_t inset = shown ? half : 0;
    button.setLayout(inset, 0, -inset, 0);
    edit.setLayout(inset, 0, -inset, 0);
    Window::WindowClient::layoutControls(parts);
    updateRates();
}

void SliderInputControl::procPaint() {
    if (visibleRect().width < 1 || visibleRect().height < 1)
        return;
    const Window::Rect& area = visibleRect();
    auto scope = beginDraw(area.x, area.y, area.x + area.width, area.y + area.height, true);
    if (stepButtonsShown_) {
        stepDown.procPaint();
        stepUp.procPaint();
    }
    if (edit.shown)
        edit.procPaint();
    else
        button.procPaint();
}

void SliderInputControl::setEnabled(bool value) {
    // Changes the flags only and does not repaint.
    enabled = value;
    stepDown.enabled = value;
    stepUp.enabled = value;
    button.enabled = value;
    edit.enabled = value;
}

} // namespace Control
