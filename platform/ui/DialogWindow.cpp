/*
 * Builds modal dialogs from Qt widgets while the caller sees only ids, boxes and notification
 * codes. Each control that reports is connected to the inner dialog, which passes its id and code
 * to the caller's procedure; Enter, Esc and the close box take the same path. The procedure ends
 * the dialog through end(), which makes exec() return. The free functions work on the control
 * pointers handed out by the add methods and find out the kind of control by casting.
 */
#include "platform/ui/DialogWindow.h"

#include "platform/ui/TopWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStyle>
#include <QWindow>
#include <algorithm>
#include <cassert>

namespace Platform::Ui {

namespace {

QString toQt(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

void setBox(QWidget& widget, const Box& box) {
    widget.setGeometry(box.x, box.y, box.width, box.height);
}

// The cast gives null both for a null owner and for a host window of another kind, so callers need
// one check only.
QWidget* ownerWidget(HostWindow* owner) {
    auto* top = dynamic_cast<TopWindow*>(owner);
    return top ? top->widget() : nullptr;
}

} // namespace

// Sits between Qt's events and the procedure. QDialog would close itself on Esc or the close box
// by way of reject(); the override only reports Cancel, so the dialog stays open until the
// procedure calls end().
class DialogWindow::Widget final : public QDialog {
public:
    Widget(QWidget* owner, Procedure procedure) : QDialog(owner), procedure_(std::move(procedure)) {
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowCloseButtonHint);
    }

    void command(int32_t id, int32_t code) { procedure_(id, code); }

    // Esc and the close box: the procedure decides whether the dialog ends.
    void reject() override { command(DialogCommand::Cancel, DialogCommand::Clicked); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        // The keypad's Enter carries KeypadModifier, which is masked out so that it counts as a
        // plain Enter. Combinations such as Ctrl+Enter go on to QDialog.
        if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            command(DialogCommand::Ok, DialogCommand::Clicked);
            return;
        }
        QDialog::keyPressEvent(event);
    }

private:
    Procedure procedure_;
};

DialogWindow::DialogWindow(HostWindow* owner, const std::u16string& title, Procedure procedure)
    : widget_(std::make_unique<Widget>(ownerWidget(owner), std::move(procedure))) {
    widget_->setWindowTitle(toQt(title));
}

// Defined here because Widget is complete only in this source, and unique_ptr needs the complete
// type to delete it.
DialogWindow::~DialogWindow() = default;

void DialogWindow::setFont(const DialogFont& font) {
    QFont qtFont(toQt(font.family));
    // Qt rejects pixel sizes below 1, and a DialogFont left at its default has 0. Child controls
    // inherit this font from the dialog.
    qtFont.setPixelSize(std::max(font.pixelSize, 1));
    widget_->setFont(qtFont);
}

Box DialogWindow::resize(int32_t clientWidth, int32_t clientHeight) {
    widget_->setFixedSize(clientWidth, clientHeight);
    widget_->winId(); // the frame is known once the native window exists
    const QRect frame = widget_->frameGeometry();
    // Only the size is measured; the zeros are not the window's position.
    return {0, 0, frame.width(), frame.height()};
}

void DialogWindow::moveTo(int32_t left, int32_t top) {
    widget_->move(left, top);
}

QObject* DialogWindow::addLabel(const std::u16string& text, const Box& box, const LabelOptions& options) {
    auto* label = new QLabel(toQt(text), widget_.get());
    // Without this Qt guesses the format, and a text with tags in it could be shown as rich text
    // instead of literally.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | (options.centreVertically ? Qt::AlignVCenter : Qt::AlignTop));
    if (options.border)
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
    if (options.bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    setBox(*label, box);
    return label;
}

QObject* DialogWindow::addIcon(DialogIcon icon, const Box& box) {
    // Information is the starting choice and stays for every value other than Warning and Error.
    QStyle::StandardPixmap kind = QStyle::SP_MessageBoxInformation;
    if (icon == DialogIcon::Warning)
        kind = QStyle::SP_MessageBoxWarning;
    else if (icon == DialogIcon::Error)
        kind = QStyle::SP_MessageBoxCritical;
    auto* label = new QLabel(widget_.get());
    label->setPixmap(widget_->style()->standardIcon(kind).pixmap(box.width, box.height));
    // An icon may come back smaller than asked for; scaling makes it fill the box.
    label->setScaledContents(true);
    setBox(*label, box);
    return label;
}

QObject* DialogWindow::addEdit(int32_t id, const std::u16string& text, const Box& box,
                               const EditOptions& options) {
    auto* edit = new QLineEdit(widget_.get());
    // The pattern also accepts an empty text, so the user can clear the field. The edit owns the
    // validator and deletes it.
    if (options.digitsOnly)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
    edit->setAttribute(Qt::WA_InputMethodEnabled, options.inputMethod);
    edit->setPlaceholderText(toQt(options.placeholder));
    // Set before the signal is connected, so the initial text does not reach the procedure as an
    // update.
    edit->setText(toQt(text));
    setBox(*edit, box);
    Widget* dialog = widget_.get();
    // The raw dialog pointer is enough because the dialog is the edit's parent and deletes it. The
    // signal also fires when the program changes the text, not only when the user types.
    QObject::connect(edit, &QLineEdit::textChanged, edit,
                     [dialog, id] { dialog->command(id, DialogCommand::EditUpdate); });
    return edit;
}

QObject* DialogWindow::addComboBox(int32_t id, bool editable, const Box& box) {
    auto* combo = new QComboBox(widget_.get());
    combo->setEditable(editable);
    // By default Enter in an editable combo box adds the typed text to the list; this keeps the
    // choices as the caller set them.
    if (editable)
        combo->setInsertPolicy(QComboBox::NoInsert);
    setBox(*combo, box);
    Widget* dialog = widget_.get();
    // This one signal covers both typing in the edit part and choosing from the list, so both
    // arrive as EditUpdate.
    QObject::connect(combo, &QComboBox::currentTextChanged, combo,
                     [dialog, id] { dialog->command(id, DialogCommand::EditUpdate); });
    return combo;
}

QObject* DialogWindow::addButton(int32_t id, const std::u16string& text, const Box& box, bool bold,
                                 bool tabStop) {
    auto* button = new QPushButton(toQt(text), widget_.get());
    // A push button in a QDialog is an auto-default button unless told otherwise, and would
    // compete for Enter, which belongs to the Ok command.
    button->setAutoDefault(false);
    button->setDefault(false);
    // ClickFocus takes the button out of the Tab order but still lets a click focus it.
    button->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    if (bold) {
        QFont font = button->font();
        font.setBold(true);
        button->setFont(font);
    }
    setBox(*button, box);
    Widget* dialog = widget_.get();
    QObject::connect(button, &QPushButton::clicked, button,
                     [dialog, id] { dialog->command(id, DialogCommand::Clicked); });
    return button;
}

int32_t DialogWindow::exec() {
    // Done first, because the call below does not return until the dialog has ended.
    TopWindow::releaseAllCaptures();
    return widget_->exec();
}

void DialogWindow::end(int32_t result) {
    // done() hides the dialog and sets exec()'s result without passing through reject(), so ending
    // sends no further Cancel. The widget lives on until the DialogWindow is destroyed, so
    // controls can still be read after exec() returns.
    widget_->done(result);
}

QObject* DialogWindow::window() const {
    return widget_.get();
}

std::u16string controlText(QObject* control) {
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text().toStdU16String();
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return combo->currentText().toStdU16String();
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text().toStdU16String();
    if (auto* button = qobject_cast<QPushButton*>(control))
        return button->text().toStdU16String();
    // A null pointer or another kind of widget fails all the casts and gives an empty text.
    return {};
}

// A new text in an edit or an editable combo box comes back to the procedure as EditUpdate, so a
// procedure that rewrites the control it is handling is entered again. A drop-down list without
// edit part is left as it is, since its text is its choice.
void setControlText(QObject* control, const std::u16string& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(toQt(text));
    else if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->isEditable())
        combo->setEditText(toQt(text));
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(toQt(text));
    else if (auto* button = qobject_cast<QPushButton*>(control))
        button->setText(toQt(text));
}

void setComboChoices(QObject* control, const std::vector<std::u16string>& choices) {
    auto* combo = qobject_cast<QComboBox*>(control);
    assert(combo);
    // Saved before clear(), which also empties the edit part.
    const QString text = combo->currentText();
    // Clearing and filling change the current text several times; the blocker keeps these steps
    // from the procedure until the function returns.
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (const std::u16string& choice : choices)
        combo->addItem(toQt(choice));
    // Qt selects the first item added to an empty list. A drop-down list is therefore set back to
    // no choice, and an editable box gets its old text again.
    if (combo->isEditable())
        combo->setEditText(text);
    else
        combo->setCurrentIndex(-1);
}

int32_t comboSelection(QObject* control) {
    auto* combo = qobject_cast<QComboBox*>(control);
    assert(combo);
    return combo->currentIndex();
}

void setComboSelection(QObject* control, int32_t index) {
    auto* combo = qobject_cast<QComboBox*>(control);
    assert(combo);
    // An index outside the list clears the choice: with 3 items, 0 to 2 select and 3 gives -1.
    // Signals are not blocked here, so a changed text is reported as EditUpdate.
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

Box controlScreenBox(QObject* control) {
    auto* widget = qobject_cast<QWidget*>(control);
    assert(widget);
    // Depends on where the dialog is now, so a box read before moveTo() is out of date afterwards.
    const QPoint topLeft = widget->mapToGlobal(QPoint(0, 0));
    return {topLeft.x(), topLeft.y(), widget->width(), widget->height()};
}

Box windowScreenBox(HostWindow* window) {
    if (QWidget* widget = ownerWidget(window)) {
        const QRect frame = widget->frameGeometry();
        return {frame.x(), frame.y(), frame.width(), frame.height()};
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    // The available area leaves out space reserved by the desktop, such as panels, so a dialog
    // centred in it avoids them. Without a screen the box is all zeros.
    const QRect area = screen->availableGeometry();
    return {area.x(), area.y(), area.width(), area.height()};
}

} // namespace Platform::Ui
