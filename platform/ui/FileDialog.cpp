/*
 * Shows a modal open or save dialog and reports the chosen path, a cancel or a refused start name.
 * A request goes through the replaceable runner inside a modal run; the desktop runner checks the
 * start path, sets up Qt's own dialog and blocks in exec. A caller's hook fills a row under the
 * controls, hears of resizes and clicks meanwhile, and is told of the end while row and dialog
 * still exist.
 */
#include "platform/ui/FileDialog.h"

#include "platform/ui/Modal.h"
#include "platform/ui/TopWindow.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <memory>
#include <utility>

namespace Platform::Ui {

namespace {

QString qt(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

// Tells the hook of every resize of the dialog.
class ResizeWatch final : public QObject {
public:
    // The watched dialog becomes the parent and deletes this object, so the runner can create it
    // with a bare new.
    ResizeWatch(QObject& watched, FileDialogHook& hook) : QObject(&watched), hook_(hook) {
        watched.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            hook_.resized();
        return QObject::eventFilter(watched, event);
    }

private:
    FileDialogHook& hook_;
};

bool refusesStartName(const std::u16string& path) {
    if (path.empty())
        return false;
    if (std::any_of(path.begin(), path.end(), [](char16_t c) { return c < 0x20; }))
        return true;
    // Only the folder must exist: for "/a/b/c.png" that is "/a/b", while c.png may be a new name.
    // A bare name gives ".", the current folder.
    const QString folder = QFileInfo(qt(path)).path();
    return !QDir(folder).exists();
}

FileDialogAnswer runOnDesktop(const FileDialogRequest& request) {
    if (refusesStartName(request.path))
        return {FileDialogOutcome::RefusedStartName, {}};
    TopWindow::releaseAllCaptures();
    QFileDialog dialog(request.owner ? request.owner->widget() : nullptr);
    // The extra row goes into the dialog's widget layout and the accept button is found among its
    // children; a native dialog offers neither.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    const bool save = request.kind == FileDialogKind::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.title.empty())
        dialog.setWindowTitle(qt(request.title));
    QStringList filters;
    for (const FileFilter& filter : request.filters)
        filters.append(qt(nameFilterText(filter)));
    dialog.setNameFilters(filters);
    if (request.filterIndex >= 0 && request.filterIndex < filters.size())
        dialog.selectNameFilter(filters[request.filterIndex]);
    dialog.setDefaultSuffix(qt(request.defaultSuffix));
    if (!request.path.empty()) {
        const QFileInfo start(qt(request.path));
        dialog.setDirectory(start.path());
        dialog.selectFile(start.fileName());
    }
    // Declared after the dialog, so it is destroyed before the dialog it refers to.
    std::unique_ptr<FileDialogRow> row;
    if (request.hook) {
        row = std::make_unique<FileDialogRow>(dialog, *request.hook);
        new ResizeWatch(dialog, *request.hook);
        request.hook->opened(*row);
    }
    // Accepting without a file counts as a cancel, which also keeps front() below off an empty
    // list.
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    if (request.hook)
        request.hook->closing();
    if (!accepted)
        return {FileDialogOutcome::Cancelled, {}};
    return {FileDialogOutcome::Chosen,
            QDir::toNativeSeparators(dialog.selectedFiles().front()).toStdU16String()};
}

FileDialogRunner& currentRunner() {
    static FileDialogRunner runner = runOnDesktop;
    return runner;
}

} // namespace

// "Images" with "*.png" and "*.jpg" becomes "Images (*.png *.jpg)".
std::u16string nameFilterText(const FileFilter& filter) {
    std::u16string text = filter.description + u" (";
    for (size_t i = 0; i < filter.patterns.size(); ++i)
        text += (i > 0 ? u" " : u"") + filter.patterns[i];
    return text + u")";
}

FileDialogRow::FileDialogRow(QWidget& dialog, FileDialogHook& hook)
    : dialog_(dialog), hook_(hook), row_(new QWidget(&dialog)) {
    auto* line = new QHBoxLayout(row_);
    line->setContentsMargins(0, 0, 0, 0);
    // The non-native dialog lays its controls out on a grid; the row takes a line of its own below.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        // rowCount() is one past the last line's index, so the row lands below the existing
        // controls and spans all their columns.
        grid->addWidget(row_, grid->rowCount(), 0, 1, grid->columnCount());
        return;
    }
    if (dialog.layout())
        dialog.layout()->addWidget(row_);
}

QPushButton* FileDialogRow::acceptButton() const {
    auto* box = dialog_.findChild<QDialogButtonBox*>();
    if (!box)
        return nullptr;
    for (QAbstractButton* button : box->buttons()) {
        // Open and Save buttons share this role, so the search depends on neither the kind of
        // dialog nor the button's text.
        if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
            return qobject_cast<QPushButton*>(button);
    }
    return nullptr;
}

QFont FileDialogRow::acceptButtonFont() const {
    const QPushButton* button = acceptButton();
    return button ? button->font() : dialog_.font();
}

void FileDialogRow::addLabel(const std::u16string& text) {
    row_->layout()->addWidget(new QLabel(qt(text), row_));
}

void FileDialogRow::addButton(int id, const std::u16string& text) {
    auto* button = new QPushButton(qt(text), row_);
    // Buttons in a dialog are auto-default unless told otherwise, and Return could then press this
    // one instead of Open or Save.
    button->setAutoDefault(false);
    // Captures the hook's address, not this row, so the hook must live as long as the button can
    // be clicked.
    QObject::connect(button, &QPushButton::clicked, [hook = &hook_, id] { hook->command(id); });
    row_->layout()->addWidget(button);
}

FileDialogAnswer showFileDialog(const FileDialogRequest& request) {
    // A copy: the runner may replace itself.
    FileDialogRunner runner = currentRunner();
    FileDialogAnswer answer;
    runModal([&] { answer = runner(request); });
    return answer;
}

FileDialogRunner setFileDialogRunner(FileDialogRunner runner) {
    // Calling an empty std::function throws, so a null is swapped for the desktop runner and the
    // stored one stays callable.
    return std::exchange(currentRunner(), runner ? std::move(runner) : FileDialogRunner(runOnDesktop));
}

} // namespace Platform::Ui
