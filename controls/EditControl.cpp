/*
 * Keeps an editable UTF-16 string with a caret, an anchor and a selection, and draws it as a
 * scrollable field. Keys enter through onKeyDown, which moves the caret or hands edit commands to
 * onChar; typed characters, clipboard commands and menu items meet in onChar. An edit changes the
 * string, rebuilds the layout through updateLayout, and ends in textChanged, which collapses the
 * selection, scrolls, repaints and notifies the owner. Caret, selection and scroll offsets are
 * measured against the current layout, so updateLayout has to follow a change of text or format
 * before anything is hit-tested or painted. Focus decides whether the caret and the running
 * composition are drawn, and Tab passes it along a shared group of fields.
 */
#include "controls/EditControl.h"

#include "controls/EditScrollBar.h"
#include "controls/WindowMenu.h"
#include "controls/WindowMouseService.h"
#include "core/SettingService.h"
#include "core/SettingValue.h"
#include "core/TextScan.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/KeyState.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <optional>

namespace Control {

using Window::BrushSlot;
namespace Key = Platform::Ui::Key;

namespace {

// The text sits this far inside the field's edges.
constexpr int32_t kInset = 4;
constexpr int32_t kFrameWidth = 2;
// Beyond an edge by more than this, a drag scrolls.
constexpr int32_t kDragScrollMargin = 4;

// Virtual-key codes, as onKeyDown receives them. They are a different number space from the
// characters below: 33 is Page Up here, but as a character it would be an exclamation mark.
constexpr uint32_t kPageUp = 33, kPageDown = 34, kEnd = 35, kHome = 36, kInsert = 45;

// Character codes, as onChar receives them. Ctrl with a letter arrives as the letter's place in
// the alphabet, so Ctrl+A is 1, Ctrl+C 3, Ctrl+V 22 and Ctrl+X 24.
constexpr char16_t kSelectAll = 1, kCopy = 3, kBackspace = 8, kTab = 9, kEnter = 13, kPaste = 22, kCut = 24,
                   kDelete = 127;
constexpr char16_t kLineFeed = u'\n';

// What a double click stops a word at.
constexpr std::u16string_view kWordSeparators = u" ,(){}[]=+-/*<>#|\"\n\t";

// The second half of a surrogate pair; a caret standing before such a unit may be splitting one
// character.
bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

// Lets updateLayout skip the copy that withLineFeeds makes when the text is already normalised.
bool hasCarriageReturn(std::u16string_view text) {
    return text.find(u'\r') != std::u16string_view::npos;
}

// CR LF and lone CR become LF.
std::u16string withLineFeeds(std::u16string_view text) {
    std::u16string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r') {
            result += text[i];
            continue;
        }
        result += kLineFeed;
        // The LF of a CR LF pair is skipped because the CR has already produced one: "a\r\nb\rc"
        // becomes "a\nb\nc".
        if (i + 1 < text.size() && text[i + 1] == kLineFeed)
            ++i;
    }
    return result;
}

void makeFormat(std::shared_ptr<Media::WriteTextFormat>& result) {
    Resource::TextFormat::createFromSetting("EditControl", result);
}

} // namespace

namespace InputFilters {

// Refusing LF is what keeps a field to one line, since Enter and pasted CRs have become LF before
// the filter is asked.
bool singleLine(char16_t unit) {
    return unit != u'\r' && unit != u'\n';
}

bool noVariationSelector(char16_t unit) {
    return unit < 0xFE00 || unit > 0xFE0F;
}

// LF lies below 0x20, so this filter also keeps line breaks out.
bool noControl(char16_t unit) {
    return unit >= 0x20;
}

bool hexDigit(char16_t unit) {
    return System::TextScan::isHexDigit(unit);
}

// Judges single units and not their order, so "1-2.+" gets through; whoever reads the number still
// has to parse it.
bool numberPart(char16_t unit) {
    return System::TextScan::isDigit(unit) || unit == u'+' || unit == u'-' || unit == u'.';
}

} // namespace InputFilters

// The other members keep their pointer to the emptied list, so their moveFocus finds fewer than
// two members and returns false.
EditFocusGroup::~EditFocusGroup() {
    if (group_)
        group_->clear();
}

// The group must not be null. The order of joining is the order in which Tab visits the members.
void EditFocusGroup::join(std::shared_ptr<Members> group) {
    assert(group);
    group_ = std::move(group);
    group_->push_back(this);
}

// Returns true once a group of two or more contains this member, even if no other member can take
// the focus; the Tab is then used up without effect.
bool EditFocusGroup::moveFocus(bool backward) {
    if (!group_ || group_->size() < 2)
        return false;
    const Members& members = *group_;
    const size_t count = members.size();
    const auto self = std::find(members.begin(), members.end(), this);
    if (self == members.end())
        return false;
    const size_t index = size_t(self - members.begin());
    // Going back is done as count - 1 steps forward, which avoids unsigned underflow. With three
    // members and index 0, backward tries (0 + 2) % 3 = 2, then (0 + 4) % 3 = 1.
    const size_t step = backward ? count - 1 : 1;
    for (size_t tried = 1; tried < count; ++tried) {
        EditFocusGroup* next = members[(index + tried * step) % count];
        if (!next->canTakeFocus())
            continue;
        setFocus(false);
        next->setFocus(true);
        break;
    }
    return true;
}

// Measures derived from the field's current size and format: the area inside the insets, and the
// distance the caret should keep from that area's edges. It is computed afresh on each call, so a
// resize needs no bookkeeping.
struct EditControl::Geometry {
    int32_t viewWidth;
    int32_t viewHeight;
    float lineHeight;
    int32_t marginX;
    int32_t marginY;
};

EditControl::EditControl(Window::ControlHost& host)
    : WindowControlRenderTarget(host, 0, 0, 0, 0), ownFormat_(makeFormat) {
    initialize();
}

EditControl::EditControl(Window::WindowControl& parent, int32_t x, int32_t width)
    : WindowControlRenderTarget(parent, x, 0, width, 0), ownFormat_(makeFormat) {
    initialize();
}

EditControl::~EditControl() = default;

// Builds the layout even for the empty text, because the caret, hit-testing and painting code
// dereferences layout_ without a null check.
void EditControl::initialize() {
    updateLayout();
}

// The caret must be clamped by updateLayout before updateScroll measures its box. onLayoutChanged
// does run from here, and a selection that still fits the new text is kept.
void EditControl::setText(std::u16string text) {
    text_ = std::move(text);
    updateLayout();
    updateScroll();
    repaint();
}

// Keeps a pointer, so the format must live as long as the edit uses it. The layout is rebuilt, but
// scrolling and repainting are left to the caller.
void EditControl::setTextFormat(Resource::TextFormat& format) {
    textFormat_ = &format;
    updateLayout();
}

// Out-of-range input is clamped, and an end before the start gives an empty selection: with 10
// units, select(7, 3) yields 7 to 7. Nothing is scrolled or repainted here.
void EditControl::select(int32_t start, int32_t end, bool caretAtEnd) {
    start = std::clamp(start, 0, length_);
    end = std::clamp(end, start, length_);
    selectStart_ = start;
    selectEnd_ = end;
    caret_ = caretAtEnd ? end : start;
    anchor_ = caretAtEnd ? start : end;
}

int32_t EditControl::lineHeight() const {
    return int32_t(std::ceil(textFormat_->getLineHeight()));
}

// The one place where length_, the layout and its measures are brought back in step with text_.
// The length is taken after the line ends are normalised, since CR LF shrinks to one unit, and the
// clamps rely on it.
void EditControl::updateLayout() {
    if (hasCarriageReturn(text_))
        text_ = withLineFeeds(text_);
    length_ = int32_t(text_.size());
    caret_ = std::clamp(caret_, 0, length_);
    anchor_ = std::clamp(anchor_, 0, length_);
    // Testing the end is enough because the start is not past it. If the text shrinks to 5 units
    // with 2 to 8 selected and the caret at 8, the caret becomes 5 and the selection the empty 5
    // to 5.
    if (selectEnd_ > length_)
        selectStart_ = selectEnd_ = caret_;
    layout_ = Resource::TextLayout::create(*textFormat_, text_);
    const Canvas::TextMetrics metrics = Resource::TextLayout::getMetrics(*layout_);
    layoutWidth_ = int32_t(std::ceil(metrics.width));
    layoutHeight_ = int32_t(std::ceil(metrics.height));
    // Counts line feeds plus one, so an empty text has one line and "a\n" has two.
    lineCount_ = int32_t(std::count(text_.begin(), text_.end(), kLineFeed)) + 1;
}

// The margins are capped at a quarter of the field so that they leave room in a small one. A 100
// by 40 field with a line height of 16.5 gives a 92 by 32 view, marginX min(25, 34) = 25 and
// marginY min(10, 17) = 10.
EditControl::Geometry EditControl::geometry() const {
    const int32_t width = fullRect().width, height = fullRect().height;
    const float line = textFormat_->getLineHeight();
    const int32_t lineUp = int32_t(std::ceil(line));
    return {std::max(width - 2 * kInset, 0), std::max(height - 2 * kInset, 0), line,
            std::min(width / 4, 2 * lineUp), std::min(height / 4, lineUp)};
}

Canvas::TextBox EditControl::caretBox() const {
    return Canvas::hitTestPosition(layout_->font, text_, caret_);
}

// Limits the offset from above and lets negative values through, which centring needs. A layout
// 200 wide with marginX 20 in a view of 100 scrolls to 200 + 10 - 100 = 110 at the furthest.
int32_t EditControl::clampScrollX(int32_t x, const Geometry& g) const {
    return std::min(x, std::max(layoutWidth_ + g.marginX / 2 - g.viewWidth, 0));
}

int32_t EditControl::clampScrollY(int32_t y, const Geometry& g) const {
    return std::min(y, std::max(layoutHeight_ + g.marginY / 2 - g.viewHeight, 0));
}

void EditControl::updateScroll() {
    const Geometry g = geometry();
    const Canvas::TextBox box = caretBox();
    // First raise the offset until the caret's right edge is inside the margin, then lower it for
    // the left edge. With a view of 92, a margin of 25 and a zero-width caret at 150, an offset of
    // 0 becomes 150 - 92 + 25 = 83, while 140 comes back to 150 - 25 = 125.
    scrollX_ = std::max(scrollX_, int32_t(box.left + box.width) - g.viewWidth + g.marginX);
    scrollX_ = std::max(std::min(scrollX_, int32_t(box.left) - g.marginX), 0);
    scrollY_ = std::max(scrollY_, int32_t(box.top + box.height) - g.viewHeight + g.marginY);
    scrollY_ = std::max(std::min(scrollY_, int32_t(box.top) - g.marginY), 0);
    // A short text sits in the middle: the offset turns negative.
    if (centreHorizontally && g.viewWidth > layoutWidth_ + g.marginX / 2)
        scrollX_ = (layoutWidth_ - g.viewWidth) / 2;
    // A layout 17 high in a view of 32 with marginY 10 passes the test, 32 > 22, and gets (17 -
    // 32) / 2 = -7, which draws the text 7 pixels lower.
    if (centreVertically && g.viewHeight > layoutHeight_ + g.marginY / 2)
        scrollY_ = (layoutHeight_ - g.viewHeight) / 2;
    scrollX_ = clampScrollX(scrollX_, g);
    scrollY_ = clampScrollY(scrollY_, g);
    if (onLayoutChanged)
        onLayoutChanged(*this, scrollX_, scrollY_);
}

// Takes coordinates of the layout, so callers first remove the inset and add the scroll offset.
int32_t EditControl::getTextPosition(float x, float y) const {
    const Canvas::TextHit hit = Canvas::hitTestPoint(layout_->font, text_, x, y);
    return std::min(hit.position + (hit.trailing ? hit.length : 0), length_);
}

// The direction, -1 or 1, says which way to leave the middle of a surrogate pair. With a pair in
// units 1 and 2, going right from 1 lands on 2 and is pushed to 3; going left from 3 lands on 2
// and is pushed to 1.
void EditControl::moveCaretTo(int32_t position, int32_t direction) {
    position = std::clamp(position, 0, length_);
    if (position > 0 && position < length_ && isLowSurrogate(text_[size_t(position)]))
        position += direction;
    caret_ = std::clamp(position, 0, length_);
}

void EditControl::editCursorUp(int32_t lines) {
    const Canvas::TextBox box = caretBox();
    // Aims at the middle of the target line. With the caret's top at 40 and a height of 20, one
    // line up aims at 30 and two lines at 10.
    const float y = box.top - box.height * 0.5f - float(lines - 1) * box.height;
    const Canvas::TextHit hit = Canvas::hitTestPoint(layout_->font, text_, box.left, y);
    // The box found starts below the aimed point, so there is no line at that height and the caret
    // stays where it is.
    if (hit.box.top > y)
        return;
    moveCaretTo(hit.position + (hit.trailing ? hit.length : 0), -1);
}

void EditControl::editCursorDown(int32_t lines) {
    const Canvas::TextBox box = caretBox();
    // One and a half heights below the caret's top is the middle of the next line: top 40 and
    // height 20 give 70, inside the line from 60 to 80.
    const float y = box.top + box.height * 1.5f + float(lines - 1) * box.height;
    const Canvas::TextHit hit = Canvas::hitTestPoint(layout_->font, text_, box.left, y);
    if (y > hit.box.top + hit.box.height)
        return;
    moveCaretTo(hit.position + (hit.trailing ? hit.length : 0), 1);
}

// Only the caret is adjusted for the gap; anchor and selection are merely held in range by
// updateLayout, and callers finish the edit themselves.
void EditControl::eraseText(int32_t start, int32_t end) {
    start = std::clamp(start, 0, length_);
    end = std::clamp(end, start, length_);
    text_.erase(size_t(start), size_t(end - start));
    // A caret past the gap moves back by its length, and one inside it falls to its start. Erasing
    // 2 to 5 takes a caret at 7 to 4 and one at 4 to 2.
    if (caret_ > start)
        caret_ = std::max(caret_ - (end - start), start);
    updateLayout();
}

// The result tells backspace and deleteForward that the key has done its work and no further
// character should go.
bool EditControl::eraseSelection() {
    if (selectStart_ == selectEnd_)
        return false;
    const int32_t start = selectStart_, end = selectEnd_;
    // The range is copied and reset first, so no stale range is left when eraseText rebuilds the
    // layout. The selection stays at 0 until textChanged puts it at the caret.
    selectStart_ = selectEnd_ = 0;
    eraseText(start, end);
    return true;
}

void EditControl::insertText(std::u16string_view insert) {
    // Line ends are converted before filtering, so a filter sees LF and no CR. Working on a copy
    // also permits a view into text_ itself as the argument.
    std::u16string accepted = withLineFeeds(insert);
    if (filter_)
        std::erase_if(accepted, [this](char16_t unit) { return !filter_(unit); });
    if (accepted.empty())
        return;
    text_.insert(size_t(caret_), accepted);
    caret_ += int32_t(accepted.size());
    updateLayout();
}

// The common end of an edit. The selection is collapsed before the repaint, and the callback comes
// last so that it sees caret, scroll and text in agreement. It also runs after a command that
// changed nothing, such as Backspace at the start of the text.
void EditControl::textChanged() {
    anchor_ = caret_;
    selectStart_ = selectEnd_ = caret_;
    showCaret();
    updateScroll();
    updateImePosition();
    repaint();
    hidePointer();
    if (onTextChanged)
        onTextChanged(*this);
}

void EditControl::copySelection() const {
    if (selectStart_ == selectEnd_ || !Platform::Ui::Clipboard::isAvailable())
        return;
    Platform::Ui::Clipboard::setText(
        std::u16string_view(text_).substr(size_t(selectStart_), size_t(selectEnd_ - selectStart_)));
}

void EditControl::paste() {
    if (!Platform::Ui::Clipboard::isAvailable())
        return;
    // The clipboard is read before the selection is erased, so a clipboard without text does not
    // cost the user the selected text.
    const std::optional<std::u16string> pasted = Platform::Ui::Clipboard::text();
    if (!pasted)
        return;
    eraseSelection();
    insertText(*pasted);
}

void EditControl::backspace() {
    if (eraseSelection() || caret_ == 0)
        return;
    // Both halves of a surrogate pair go together, since erasing one would leave an invalid unit
    // in the text.
    const bool pair = caret_ >= 2 && isLowSurrogate(text_[size_t(caret_ - 1)]) &&
                      isHighSurrogate(text_[size_t(caret_ - 2)]);
    eraseText(caret_ - (pair ? 2 : 1), caret_);
}

// With the caret already on a line feed, erasing to the line's end removes nothing, so lines are
// not joined that way. At the end of the text, eraseText clamps the range to nothing.
void EditControl::deleteForward(bool toLineEnd) {
    if (eraseSelection())
        return;
    if (toLineEnd) {
        const size_t lineEnd = text_.find(kLineFeed, size_t(caret_));
        eraseText(caret_, lineEnd == std::u16string::npos ? length_ : int32_t(lineEnd));
        return;
    }
    const bool pair = caret_ + 1 < length_ && isHighSurrogate(text_[size_t(caret_)]) &&
                      isLowSurrogate(text_[size_t(caret_ + 1)]);
    eraseText(caret_, caret_ + (pair ? 2 : 1));
}

// Looks for a separator on either side of the caret. In "foo bar" with the caret at 5, the space
// at 3 is found before and nothing after, so 4 to 7 is selected.
void EditControl::selectWord() {
    const std::u16string_view text(text_);
    // At position 0 there is nothing to search before the caret, and caret_ - 1 would turn into a
    // huge index that searches the whole text.
    const size_t before = size_t(caret_) == 0 ? std::u16string_view::npos
                                              : text.find_last_of(kWordSeparators, size_t(caret_ - 1));
    const size_t after = text.find_first_of(kWordSeparators, size_t(caret_));
    int32_t start = before == std::u16string_view::npos ? 0 : int32_t(before) + 1;
    int32_t end = after == std::u16string_view::npos ? length_ : int32_t(after);
    if (start == selectStart_ && end == selectEnd_) {
        // Asked again: the whole line.
        const size_t lineStart =
            size_t(caret_) == 0 ? std::u16string_view::npos : text.rfind(kLineFeed, size_t(caret_ - 1));
        const size_t lineEnd = text.find(kLineFeed, size_t(caret_));
        start = lineStart == std::u16string_view::npos ? 0 : int32_t(lineStart) + 1;
        end = lineEnd == std::u16string_view::npos ? length_ : int32_t(lineEnd);
    }
    select(start, end);
}

bool EditControl::keyHeld(uint32_t key) const {
    return mouseService().isKeyHeld(key);
}

// The pointer stays hidden while typing until a mouse move over the focused edit asks for the
// I-beam again.
void EditControl::hidePointer() {
    Window::WindowMouseService& router = mouseService();
    router.cursor.asked = Window::Cursor::Hidden;
    router.updateWindowCursor();
}

// Setting the timer anew after a key or click gives the caret a full period of visibility. A blink
// time of zero or less means a steady caret without a timer.
void EditControl::showCaret() {
    caretShown_ = true;
    const Setting::SettingService* settings = Setting::SettingService::instance();
    const int32_t blink = settings ? settings->system.caretBlinkTime : 500;
    if (blink <= 0) {
        caretTimer_.clear();
        return;
    }
    caretTimer_.set(blink, [this] {
        caretShown_ = !caretShown_;
        drawCursor(caretShown_);
    });
}

// With Shift the anchor stays put and the selection spans it and the caret: anchor 5 and caret 3
// select 3 to 5. Without Shift the anchor follows, ready for the next extension.
void EditControl::afterCaretKey() {
    if (keyHeld(Key::Shift)) {
        selectStart_ = std::min(anchor_, caret_);
        selectEnd_ = std::max(anchor_, caret_);
    } else {
        anchor_ = caret_;
        selectStart_ = selectEnd_ = caret_;
    }
    showCaret();
    updateScroll();
    updateImePosition();
    repaint();
    hidePointer();
}

bool EditControl::onKeyDown(uint32_t key) {
    // The hook gets the key by reference, so it may also replace it and return false to let the
    // new key be handled below.
    if (keyHook && keyHook(key)) {
        Platform::Ui::drainCharMessages();
        return true;
    }
    const bool ctrl = keyHeld(Key::Control);
    // The number of whole lines in view, 5 for a view of 92 and a line height of 16.5. The inner
    // limit prevents a division by zero, and the outer one makes a page move at least one line.
    const int32_t page =
        std::max(1, int32_t(float(geometry().viewHeight) / std::max(textFormat_->getLineHeight(), 1.0f)));
    const std::u16string_view text(text_);
    switch (key) {
    case kPageUp:
        editCursorUp(page);
        break;
    case kPageDown:
        editCursorDown(page);
        break;
    case kEnd: {
        const size_t lineEnd = text.find(kLineFeed, size_t(caret_));
        caret_ = ctrl || lineEnd == std::u16string_view::npos ? length_ : int32_t(lineEnd);
        break;
    }
    case kHome: {
        // The search starts one unit before the caret, so a caret just after a line feed finds
        // that feed and stays at its line's start.
        const size_t lineStart =
            caret_ == 0 ? std::u16string_view::npos : text.rfind(kLineFeed, size_t(caret_ - 1));
        caret_ = ctrl || lineStart == std::u16string_view::npos ? 0 : int32_t(lineStart) + 1;
        break;
    }
    case Key::Left:
        moveCaretTo(caret_ - 1, -1);
        break;
    case Key::Right:
        moveCaretTo(caret_ + 1, 1);
        break;
    case Key::Up:
        editCursorUp(1);
        break;
    case Key::Down:
        editCursorDown(1);
        break;
    // Ctrl+Insert copies and Shift+Insert pastes; plain Insert is reported as not handled.
    case kInsert:
        if (ctrl)
            return onChar(kCopy);
        return keyHeld(Key::Shift) && onChar(kPaste);
    case Key::Delete:
        // Shift+Delete cuts a selection and otherwise acts as Backspace. These commands return
        // directly because onChar does its own finishing work.
        if (keyHeld(Key::Shift) && !ctrl)
            return onChar(selectStart_ != selectEnd_ ? kCut : kBackspace);
        return onChar(kDelete);
    default:
        return false;
    }
    // Reached by the caret keys alone, which leave the text as it was and so must not raise
    // onTextChanged.
    afterCaretKey();
    return true;
}

// Cases that break have edited the text and finish in textChanged; those that return have not, and
// would lose their selection there.
bool EditControl::onChar(char16_t unit) {
    switch (unit) {
    case kCopy:
        copySelection();
        return true;
    case kCut:
        copySelection();
        eraseSelection();
        break;
    case kPaste:
        paste();
        break;
    case kSelectAll:
        // The caret goes to the end of the text, so updateScroll brings that end into view.
        select(0, length_);
        updateScroll();
        repaint();
        hidePointer();
        return true;
    case kBackspace:
        backspace();
        break;
    case kTab:
        return moveFocus(keyHeld(Key::Shift));
    case kDelete:
        deleteForward(keyHeld(Key::Control));
        break;
    default:
        // Control characters without a case above are swallowed, so an unassigned Ctrl+letter puts
        // no invisible unit into the text.
        if (unit != kEnter && unit < 0x20)
            return true;
        eraseSelection();
        insertCharacter(unit == kEnter ? kLineFeed : unit);
        break;
    }
    textChanged();
    return true;
}

// Takes one UTF-16 unit, so a character made of a surrogate pair needs two calls, and the text
// holds half a pair in between.
void EditControl::insertCharacter(char16_t unit) {
    if (filter_ && !filter_(unit))
        return;
    text_.insert(size_t(caret_), 1, unit);
    ++caret_;
    updateLayout();
}

void EditControl::onImeComposition(const std::u16string& result) {
    // The preedit must be gone before textChanged repaints, or it would be painted over the text
    // just committed.
    preedit_.clear();
    eraseSelection();
    insertText(result);
    textChanged();
}

void EditControl::onImePreedit(const std::u16string& text) {
    if (text == preedit_)
        return;
    preedit_ = text;
    repaint();
}

// The input-method state belongs to the mouse service and not to this edit, so the window is
// compared too; the window is switched only when one of the two differs.
void EditControl::setImeAttached(bool attached) {
    Window::ImeState& ime = mouseService().ime;
    if (ime.associated != attached || ime.window != window()) {
        ime.associated = attached;
        ime.window = window();
        if (window())
            window()->setImeEnabled(attached);
    }
    updateImePosition();
}

// Places the composition window without the checks of updateImePosition.
bool EditControl::procFocusIme(Window::ImeState& state) {
    state.window = window();
    placeIme();
    return true;
}

void EditControl::updateImePosition() {
    if (!focused || !mouseService().ime.associated)
        return;
    placeIme();
}

void EditControl::placeIme() {
    if (!window())
        return;
    const Window::Rect& area = fullRect();
    const Canvas::TextBox box = caretBox();
    Platform::Ui::ImeArea ime;
    // From layout to window coordinates: add the field's corner and the inset, subtract the
    // scroll. A field at 10 with the caret at 60 and a scroll of 20 gives 10 + 4 + 60 - 20 = 54.
    ime.caret = {area.x + kInset + int32_t(box.left) - scrollX_,
                 area.y + kInset + 1 + int32_t(box.top) - scrollY_};
    ime.caretHeight = int32_t(std::ceil(box.height));
    ime.fieldTopLeft = {area.x, area.y};
    ime.fieldSize = {area.width, area.height};
    const Canvas::TextFont& font = layout_->font;
    ime.family = font.family.empty() ? Setting::DefaultFamily : font.family;
    ime.fontHeight = int32_t(std::ceil(font.size));
    window()->setImeArea(ime);
}

// The input method comes last because setImeAttached ends in updateImePosition, which does nothing
// while focused is false.
void EditControl::takeFocus() {
    mouseService().takeFocus(*this);
    if (window())
        window()->setFocus();
    setImeAttached(true);
}

void EditControl::setFocus(bool focus) {
    if (!focus) {
        // An edit without the focus must not clear the target, which may be another control by
        // now.
        if (focused)
            mouseService().setFocusTarget(nullptr);
        return;
    }
    takeFocus();
    showCaret();
    repaint();
}

bool EditControl::canTakeFocus() {
    return enabled && visibleRect().width > 0 && visibleRect().height > 0;
}

void EditControl::onLButtonDown(int32_t x, int32_t y) {
    showCaret();
    // The flags record that the edit itself switched the wheel and right button on, so onKillFocus
    // takes back that much and leaves an owner's own setting alone.
    if (scrollBar_ && !receivesWheel) {
        receivesWheel = true;
        wheelTurnedOn_ = true;
    }
    if (rightClickMenu && !receivesRButton) {
        receivesRButton = true;
        rButtonTurnedOn_ = true;
    }
    takeFocus();
    mouseService().startDrag(0, 0, Window::Cursor::IBeam);
    const Window::Rect& visible = visibleRect();
    const Window::Rect& area = fullRect();
    // The point comes relative to the visible part, while the text is placed from the full field.
    // With the visible part at 30 and the field at 10, x = 5 is 25 in the field.
    const int32_t fieldX = x + visible.x - area.x, fieldY = y + visible.y - area.y;
    caret_ = getTextPosition(float(fieldX - kInset + scrollX_), float(fieldY - kInset + scrollY_));
    // The caret has to be set from the click before this, as selectWord searches outward from it.
    if (mouseService().doubleClick) {
        selectWord();
    } else if (keyHeld(Key::Shift)) {
        selectStart_ = std::min(anchor_, caret_);
        selectEnd_ = std::max(anchor_, caret_);
    } else {
        anchor_ = caret_;
        selectStart_ = selectEnd_ = caret_;
    }
    updateImePosition();
    repaint();
}

void EditControl::onMouseDrag(int32_t x, int32_t y) {
    const Geometry g = geometry();
    const int32_t width = fullRect().width, height = fullRect().height;
    int32_t scrollX = scrollX_, scrollY = scrollY_;
    // Scrolls by a quarter of the overshoot, so pulling further away scrolls faster: in a field
    // 100 wide, x = 120 adds 5 and x = -20 subtracts 5.
    if (x <= -kDragScrollMargin)
        scrollX += x / 4;
    else if (x >= width + kDragScrollMargin)
        scrollX += (x - width) / 4;
    if (y <= -kDragScrollMargin)
        scrollY += y / 4;
    else if (y >= height + kDragScrollMargin)
        scrollY += (y - height) / 4;
    // The lower bound is 0, or the present offset if centring has made it negative. Centred text
    // at -7 therefore cannot be dragged to -12.
    scrollX = std::max(clampScrollX(scrollX, g), std::min(scrollX_, 0));
    scrollY = std::max(clampScrollY(scrollY, g), std::min(scrollY_, 0));
    if (scrollX != scrollX_ || scrollY != scrollY_) {
        scrollX_ = scrollX;
        scrollY_ = scrollY;
        if (onLayoutChanged)
            onLayoutChanged(*this, scrollX_, scrollY_);
    }
    // The pointer is held to the field, so the caret is taken at its edge and the selection grows
    // with the scrolling.
    const int32_t fieldX = std::clamp(x, 0, width), fieldY = std::clamp(y, 0, height);
    caret_ = getTextPosition(float(fieldX - kInset + scrollX_), float(fieldY - kInset + scrollY_));
    selectStart_ = std::min(anchor_, caret_);
    selectEnd_ = std::max(anchor_, caret_);
    repaint();
}

void EditControl::onMouseMove(int32_t, int32_t) {
    if (focused)
        mouseService().cursor.asked = Window::Cursor::IBeam;
}

void EditControl::onMouseWheel(int32_t x, int32_t y, int32_t delta) {
    if (!scrollBar_)
        return;
    const Window::Rect& bar = scrollBar_->rect();
    // The scroll bar expects coordinates relative to itself, hence the shift by the difference
    // between the two rectangles.
    scrollBar_->onMouseWheel(x + rect().x - bar.x, y + rect().y - bar.y, delta);
}

void EditControl::onRButtonDown(int32_t, int32_t) {
    mouseService().startDrag(0, 0, mouseService().cursor.defaultCursor);
    Window::PopupMenu menu;
    appendEditMenu(menu);
    menu.show();
}

void EditControl::appendEditMenu(Window::PopupMenu& menu) {
    // Items run through onChar, so a menu choice behaves like the matching key. They capture this,
    // so the menu must not outlive the edit.
    const auto item = [this, &menu](const char16_t* text, char16_t unit) {
        menu.insertItem(text, [this, unit] { onChar(unit); });
    };
    if (selectStart_ != selectEnd_) {
        item(u"切り取り", kCut);
        item(u"コピー", kCopy);
        item(u"貼り付け", kPaste);
        item(u"削除", kDelete);
        return;
    }
    item(u"貼り付け", kPaste);
    item(u"すべてを選択", kSelectAll);
}

void EditControl::onMouseHover() {
    if (onHover)
        onHover();
}

// Undoes what onLButtonDown switched on and drops the selection and any unfinished composition.
// The timer is stopped because a field without focus has no caret to blink.
void EditControl::onKillFocus(Window::WindowMouse*) {
    if (wheelTurnedOn_) {
        receivesWheel = false;
        wheelTurnedOn_ = false;
    }
    if (rButtonTurnedOn_) {
        receivesRButton = false;
        rButtonTurnedOn_ = false;
    }
    anchor_ = caret_;
    selectStart_ = selectEnd_ = caret_;
    preedit_.clear();
    caretTimer_.clear();
    caretShown_ = false;
    repaint();
}

bool EditControl::paintable() const {
    return visibleRect().width >= 1 && visibleRect().height >= 1 && fullRect().width >= 1 &&
           fullRect().height >= 1 && window();
}

void EditControl::repaint() {
    procPaint();
}

void EditControl::procPaint() {
    if (!paintable())
        return;
    const Window::Rect& visible = visibleRect();
    const Window::Rect& area = fullRect();
    // The drawing scopes are held in named variables so that they last to the end of the method,
    // while the inner one ends with its block, before the caret is drawn.
    auto clip = beginDraw(visible.x, visible.y, visible.x + visible.width, visible.y + visible.height, true);
    auto scope = beginDraw(area.x, area.y, area.x + area.width, area.y + area.height, true);
    Window::WindowResourceSet& set = resources();
    fillRectangle(set.brush(background));
    drawRectangle(0, 0, area.width, area.height,
                  set.brush(focused ? BrushSlot::BorderFocus : BrushSlot::Border), kFrameWidth, nullptr);
    {
        auto inside = beginDraw(kInset, kInset, area.width - kInset, area.height - kInset, false);
        // Painted from back to front: the highlight under the text, the composition over it.
        drawSelectRange();
        drawTextLayout(*layout_, float(-scrollX_), float(-scrollY_), set.brush(BrushSlot::Text));
        paintPreedit();
    }
    // A full paint shows the caret whatever the blink phase; the next timer tick carries on from
    // caretShown_.
    drawCursor(true);
}

void EditControl::drawSelectRange() {
    if (selectStart_ == selectEnd_)
        return;
    Media::Brush& brush = resources().brush(BrushSlot::TextSelect);
    const std::vector<Canvas::TextBox> boxes =
        Canvas::hitTestRange(layout_->font, text_, selectStart_, selectEnd_);
    const size_t count = std::min(boxes.size(), size_t(lineCount_));
    for (size_t i = 0; i < count; ++i) {
        const Canvas::TextBox& box = boxes[i];
        // Edges are rounded outwards, so fractional glyph positions leave no uncovered slivers at
        // the sides of the highlight.
        const int32_t left = int32_t(std::floor(box.left)) - scrollX_;
        const int32_t top = int32_t(std::floor(box.top)) - scrollY_;
        fillRect(left, top, int32_t(std::ceil(box.left + box.width)) - scrollX_,
                 int32_t(std::ceil(box.top + box.height)) - scrollY_, brush);
    }
}

// The composition shows underlined at the caret, over the text, until it is committed.
void EditControl::paintPreedit() {
    if (preedit_.empty() || !focused)
        return;
    Window::WindowResourceSet& set = resources();
    const Canvas::TextBox box = caretBox();
    const auto layout = Resource::TextLayout::create(*textFormat_, preedit_);
    const Canvas::TextMetrics metrics = Resource::TextLayout::getMetrics(*layout);
    const int32_t left = int32_t(box.left) - scrollX_, top = int32_t(box.top) - scrollY_;
    // Trailing spaces are measured too; otherwise a composition ending in a space would have that
    // space neither covered nor underlined.
    const int32_t right = left + int32_t(std::ceil(metrics.widthIncludingTrailingWhitespace));
    const int32_t bottom = top + int32_t(std::ceil(box.height));
    fillRect(left, top, right, bottom, set.brush(BrushSlot::Background));
    drawTextLayout(*layout, float(left), float(top), set.brush(BrushSlot::Text));
    fillRect(left, bottom - 1, right, bottom, set.brush(BrushSlot::Text));
}

// Called by the blink timer as well as by procPaint, so it sets up its own clipping and can change
// the caret without repainting the field.
void EditControl::drawCursor(bool shown) {
    if (!focused || !paintable())
        return;
    const Window::Rect& area = fullRect();
    const Canvas::TextBox box = caretBox();
    const int32_t left = kInset + int32_t(box.left) - scrollX_, top = kInset + int32_t(box.top) - scrollY_;
    const int32_t bottom = top + int32_t(std::ceil(box.height));
    const Window::Rect& visible = visibleRect();
    auto clip = beginDraw(visible.x, visible.y, visible.x + visible.width, visible.y + visible.height, true);
    auto inside = beginDraw(area.x + kInset, area.y + kInset, area.x + area.width - kInset,
                            area.y + area.height - kInset, true);
    // Coordinates now count from the field's corner while the clip stays at the insets, which is
    // why left and top include kInset.
    originX = area.x;
    originY = area.y;
    Window::WindowResourceSet& set = resources();
    if (shown) {
        fillRect(left, top, left + 1, bottom, set.brush(BrushSlot::Text));
        return;
    }
    // Hiding the caret means repainting what lies under it, clipped to its one-pixel column. The
    // origin moves to the inset so that the text falls exactly where procPaint put it.
    auto strip = beginDraw(area.x + left, area.y + top, area.x + left + 1, area.y + bottom, true);
    originX = area.x + kInset;
    originY = area.y + kInset;
    fillRectangle(set.brush(BrushSlot::Background));
    drawTextLayout(*layout_, float(-scrollX_), float(-scrollY_), set.brush(BrushSlot::Text));
}

} // namespace Control
