#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;

namespace Platform::Ui {

class HostWindow;

// A rectangle in pixels: screen pixels for windows, client pixels of the dialog for its controls.
struct Box {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const Box&) const = default;
};

// The command ids and notification codes a dialog's procedure compares with.
namespace DialogCommand {
inline constexpr int32_t Ok = 1;     // Enter
inline constexpr int32_t Cancel = 2; // Esc and the close box
inline constexpr int32_t Clicked = 0;
inline constexpr int32_t EditUpdate = 0x0400; // an edit's text changed
} // namespace DialogCommand

struct DialogFont {
    std::u16string family;
    int32_t pixelSize = 0;
};

struct EditOptions {
    bool digitsOnly = false;
    bool inputMethod = true;
    std::u16string placeholder; // shown while the edit is empty, focused or not
};

// The standard pictures a dialog line may show on its left.
enum class DialogIcon { None, Information, Warning, Error };

struct LabelOptions {
    bool centreVertically = false;
    bool bold = false;
    bool border = false;
};

// A modal dialog window built at run time: the caller sizes and places it and its standard controls in
// pixels. There is no default button: Enter, Esc and the close box reach the procedure as the commands
// Ok and Cancel, and the window closes only through end(). UI thread only.
class DialogWindow {
public:
    // The id of the control (or of Ok and Cancel) and its notification code.
    using Procedure = std::function<void(int32_t id, int32_t code)>;

    // A null owner, or one that is not one of the program's windows, gives a dialog without owner.
    DialogWindow(HostWindow* owner, const std::u16string& title, Procedure procedure);
    ~DialogWindow();
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;

    void setFont(const DialogFont& font);
    // Fixes the client size; returns the window's size, the client with its frame.
    Box resize(int32_t clientWidth, int32_t clientHeight);
    // Puts the frame's top left corner at a screen point.
    void moveTo(int32_t left, int32_t top);

    // The controls belong to the dialog; the pointers stay valid while it exists. Edits and combo boxes
    // report their text changes with their id and EditUpdate, buttons their clicks with Clicked.
    QObject* addLabel(const std::u16string& text, const Box& box, const LabelOptions& options);
    // The standard picture drawn at the box's size.
    QObject* addIcon(DialogIcon icon, const Box& box);
    QObject* addEdit(int32_t id, const std::u16string& text, const Box& box, const EditOptions& options);
    // An editable combo box, or a drop-down list without edit part.
    QObject* addComboBox(int32_t id, bool editable, const Box& box);
    QObject* addButton(int32_t id, const std::u16string& text, const Box& box, bool bold, bool tabStop);

    // Runs the modal loop until end(); returns end's result.
    int32_t exec();
    void end(int32_t result);
    QObject* window() const;

private:
    class Widget;
    std::unique_ptr<Widget> widget_;
};

// A control's text: an edit's, a label's, a button's, or a combo box's edit part (its current choice
// when it has none).
std::u16string controlText(QObject* control);
void setControlText(QObject* control, const std::u16string& text);
// The choices of a combo box; filling them keeps its edit text.
void setComboChoices(QObject* control, const std::vector<std::u16string>& choices);
// -1 when nothing is chosen.
int32_t comboSelection(QObject* control);
void setComboSelection(QObject* control, int32_t index);
// The control's rectangle on the screen.
Box controlScreenBox(QObject* control);
// A top-level window's frame on the screen; the primary screen's area for a window that is not one
// of the program's.
Box windowScreenBox(HostWindow* window);

} // namespace Platform::Ui
