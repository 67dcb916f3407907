#pragma once

#include "platform/ui/DialogWindow.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class QObject;

namespace Platform::Ui {

// A report list of a dialog: one line per row, whose cell texts are asked for when drawn. Each line
// holds an opaque pointer to its row, so swapping the pointers of two lines swaps their texts. The list
// never takes the keyboard focus. UI thread only.
struct ListCallbacks {
    // The text of a cell of the row a line holds.
    std::function<std::u16string(void* row, int32_t column)> text;
    std::function<void(int32_t column)> headerClicked;
    // The list scrolled, by the user or by the program.
    std::function<void()> scrolled;
    // A line's check box changed, whoever changed it.
    std::function<void(int32_t line)> checkChanged;
};

// A point in the list's area with lines (its viewport), and what is under it.
struct ListHit {
    int32_t line = -1; // -1: no line
    int32_t column = -1;
    bool checkBox = false;
};

// Check boxes, when on, show in column 0.
QObject* addListView(DialogWindow& dialog, const Box& box, bool checkBoxes, ListCallbacks callbacks);
// The list asks nothing more of the callbacks given (their owner goes before the list).
void clearListCallbacks(QObject* list);
// The object that receives the list's mouse events.
QObject* listViewport(QObject* list);

void appendListColumn(QObject* list, const std::u16string& title, int32_t width);
void appendListLine(QObject* list, void* row);
int32_t listLineCount(QObject* list);
void* listLineRow(QObject* list, int32_t line);
void setListLineRow(QObject* list, int32_t line, void* row);
// -1 when no line holds the row.
int32_t findListLine(QObject* list, const void* row);
void setListCheck(QObject* list, int32_t line, bool checked);
bool listCheck(QObject* list, int32_t line);
// Selects the line alone; -1 selects none.
void selectListLine(QObject* list, int32_t line);
int32_t selectedListLine(QObject* list);
// Puts the lines in a new order: the comparison of two rows, negative when the first goes first; equal
// rows keep their order. Checks move with their lines.
void sortListLines(QObject* list, const std::function<int(void* a, void* b)>& compare);

// A point of the viewport.
ListHit hitTestList(QObject* list, int32_t x, int32_t y);
int32_t listViewportHeight(QObject* list);
// Scrolls by pixels, up when negative.
void scrollList(QObject* list, int32_t pixels);
// Draws the lines again, asking for their texts.
void redrawList(QObject* list);
// The pointer over the lines: a closed hand while a line is dragged, else a pointing hand.
void setListCursor(QObject* list, bool dragging);
// Shows or hides a control of a dialog.
void setControlShown(QObject* control, bool shown);
bool isControlShown(QObject* control);
// Gives the keyboard focus to the dialog that a control is in.
void focusDialogOf(QObject* control);
// Lays a control of the same dialog over a cell's text, shows it, raises it and gives it the focus.
void placeOverCell(QObject* control, QObject* list, int32_t line, int32_t column);

} // namespace Platform::Ui

namespace Platform::Ui {

// The text as the list sorts it, the same under every locale: compatibility forms (full and half width)
// unified, marks and voicing dropped, hiragana as katakana, case folded, and symbols, punctuation and
// blanks left out.
std::u16string listSortKey(std::u16string_view text);

} // namespace Platform::Ui
