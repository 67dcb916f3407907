#pragma once

#include "controls/WindowRenderTarget.h"
#include "controls/WindowResourceSet.h"
#include "core/Timer.h"
#include "media/TextFormat.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Window {
class PopupMenu;
}

namespace Control {

class EditScrollBarControl;

// Admits or refuses one UTF-16 unit of what is typed or pasted into an edit.
using InputFilter = bool (*)(char16_t unit);

// The input filters of the program's fields.
namespace InputFilters {
bool singleLine(char16_t unit);          // no CR or LF
bool noVariationSelector(char16_t unit); // nothing in U+FE00..U+FE0F
bool noControl(char16_t unit);           // nothing below U+0020
bool hexDigit(char16_t unit);
bool numberPart(char16_t unit); // digits, "+", "-" and "."
} // namespace InputFilters

// A member of a set of edits among which Tab and Shift+Tab move the keyboard focus. The group is a
// shared list of members; destroying any member empties the whole list, so that no member is reached
// through a destroyed one. UI thread only.
class EditFocusGroup {
public:
    using Members = std::vector<EditFocusGroup*>;

    EditFocusGroup() = default;
    virtual ~EditFocusGroup();
    EditFocusGroup(const EditFocusGroup&) = delete;
    EditFocusGroup& operator=(const EditFocusGroup&) = delete;

    virtual void setFocus(bool focus) = 0;
    virtual bool canTakeFocus() = 0;

    // Stores the shared group and appends this member to it.
    void join(std::shared_ptr<Members> group);
    const std::shared_ptr<Members>& focusGroup() const { return group_; }

protected:
    // Gives the focus to the next member that can take it (the previous with backward); false when the
    // group has fewer than two members, which leaves the Tab to the caller.
    bool moveFocus(bool backward);

private:
    std::shared_ptr<Members> group_;
};

// The program's own text field: keeps a UTF-16 text whose lines end in LF, draws it with its selection
// and a blinking caret, edits it from the keys, the input method and the clipboard, and scrolls to keep
// the caret in view. UI thread only.
class EditControl : public Window::WindowControlRenderTarget, public EditFocusGroup {
public:
    using TextChanged = std::function<void(EditControl&)>;
    using LayoutChanged = std::function<void(EditControl&, int32_t scrollX, int32_t scrollY)>;
    // Sees each key before the edit; true takes the key, and its character is dropped.
    using KeyHook = std::function<bool(uint32_t& key)>;

    // Fills the host.
    explicit EditControl(Window::ControlHost& host);
    // A column of the parent's full height.
    EditControl(Window::WindowControl& parent, int32_t x, int32_t width);
    ~EditControl() override;

    const std::u16string& text() const { return text_; }
    // Replaces the text without the text-changed callback: the caret stays where it can, the view follows.
    void setText(std::u16string text);
    // Line breaks become LF; the caret and the selection are held inside the text; the layout is rebuilt.
    void updateLayout();
    // Keeps the caret in view, then tells the layout-changed callback.
    void updateScroll();

    // Every typed and pasted unit must pass the filter; null admits everything.
    void setInputFilter(InputFilter filter) { filter_ = filter; }
    // The format the text is laid out in; the style's "EditControl" at first.
    void setTextFormat(Resource::TextFormat& format);
    Resource::TextFormat& textFormat() const { return *textFormat_; }

    int32_t caret() const { return caret_; }
    int32_t selectionStart() const { return selectStart_; }
    int32_t selectionEnd() const { return selectEnd_; }
    // Selects [start, end) with the caret at the caret end; the anchor is the other end.
    void select(int32_t start, int32_t end, bool caretAtEnd = true);
    int32_t scrollX() const { return scrollX_; }
    int32_t scrollY() const { return scrollY_; }
    void setScrollY(int32_t y) { scrollY_ = y; }
    int32_t layoutWidth() const { return layoutWidth_; }
    int32_t layoutHeight() const { return layoutHeight_; }
    int32_t lineCount() const { return lineCount_; }
    // The text format's line height, rounded up.
    int32_t lineHeight() const;
    // The preedit string of a running composition; never part of the text.
    const std::u16string& preedit() const { return preedit_; }

    // The position under a point of the laid-out text; one further on a character's trailing half.
    int32_t getTextPosition(float x, float y) const;
    void editCursorUp(int32_t lines);
    void editCursorDown(int32_t lines);
    void eraseText(int32_t start, int32_t end);
    // Inserts at the caret as a paste does: line ends become LF and only what the filter admits goes in.
    void insertText(std::u16string_view insert);
    // Shows or hides the caret and restarts its blinking.
    void showCaret();
    void drawCursor(bool shown);
    void drawSelectRange();
    // Moves the composition window to the caret while the edit holds the focus with the input method.
    void updateImePosition();
    // Gives or takes the input method for the edit's window while it holds the focus.
    void setImeAttached(bool attached);
    // The scroll bar that scrolls the edit; null unbinds it.
    void bindScrollBar(EditScrollBarControl* bar) { scrollBar_ = bar; }

    void setFocus(bool focus) override;
    bool canTakeFocus() override;

    void onMouseMove(int32_t x, int32_t y) override;
    void onMouseDrag(int32_t x, int32_t y) override;
    void onLButtonDown(int32_t x, int32_t y) override;
    void onRButtonDown(int32_t x, int32_t y) override;
    void onMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    bool onKeyDown(uint32_t key) override;
    bool onChar(char16_t unit) override;
    void onImeComposition(const std::u16string& result) override;
    void onImePreedit(const std::u16string& text) override;
    void onKillFocus(Window::WindowMouse* next) override;
    bool procFocusIme(Window::ImeState& state) override;
    void onMouseHover() override;
    void procPaint() override;
    // The edit menu: cut, copy, paste, delete with a selection; paste and select all without.
    virtual void appendEditMenu(Window::PopupMenu& menu);

    bool centreHorizontally = false;
    bool centreVertically = false;
    bool rightClickMenu = false; // while focused the edit takes right clicks and shows its menu
    Window::BrushSlot background = Window::BrushSlot::Background;
    TextChanged onTextChanged;
    LayoutChanged onLayoutChanged;
    KeyHook keyHook;
    std::function<void()> onHover;

private:
    struct Geometry;

    void initialize();
    Geometry geometry() const;
    Canvas::TextBox caretBox() const;
    int32_t clampScrollX(int32_t x, const Geometry& g) const;
    int32_t clampScrollY(int32_t y, const Geometry& g) const;
    void moveCaretTo(int32_t position, int32_t direction);
    void afterCaretKey();
    void textChanged();
    void insertCharacter(char16_t unit);
    bool eraseSelection();
    void copySelection() const;
    void paste();
    void selectWord();
    void deleteForward(bool toLineEnd);
    void backspace();
    void takeFocus();
    void placeIme();
    bool keyHeld(uint32_t key) const;
    void hidePointer();
    bool paintable() const;
    void repaint();
    void paintPreedit();

    int32_t selectStart_ = 0;
    int32_t selectEnd_ = 0;
    int32_t scrollX_ = 0;
    int32_t scrollY_ = 0;
    Resource::TextFormat ownFormat_; // the style's "EditControl"
    Resource::TextFormat* textFormat_ = &ownFormat_;
    std::u16string text_;
    int32_t caret_ = 0;
    int32_t anchor_ = 0;
    int32_t length_ = 0;
    int32_t layoutWidth_ = 0;
    int32_t layoutHeight_ = 0;
    int32_t lineCount_ = 0;
    System::Timer caretTimer_;
    bool caretShown_ = false;
    EditScrollBarControl* scrollBar_ = nullptr;
    std::shared_ptr<Media::WriteTextLayout> layout_;
    InputFilter filter_ = nullptr;
    std::u16string preedit_;
    bool wheelTurnedOn_ = false;
    bool rButtonTurnedOn_ = false;
};

} // namespace Control
