/*
 * Asks the user to accept or refuse a file in a modal Qt dialog. The call goes through a
 * replaceable runner held in one static; unless another is set, that is runOnDesktop, which stacks
 * the request's texts from top to bottom and turns the dialog's result into the answer.
 */
#include "platform/ui/TrustDialog.h"

#include "platform/ui/TopWindow.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace Platform::Ui {

namespace {

constexpr int IconSize = 32;
constexpr int DeclineWidth = 64;

QString toQt(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

QFont boldFont(const QWidget& widget) {
    QFont font = widget.font();
    font.setBold(true);
    return font;
}

QLabel* addLine(QVBoxLayout& layout, const std::u16string& text, bool bold) {
    auto* label = new QLabel(toQt(text));
    if (bold) {
        label->setFont(boldFont(*label));
    }
    layout.addWidget(label);
    return label;
}

QHBoxLayout* headlineRow(const std::u16string& headline) {
    // The row and its widgets have no parent yet; adding the row to the dialog's layout makes the
    // dialog their owner, which deletes them with itself.
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(
        QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(IconSize, IconSize));
    row->addWidget(icon);
    row->addWidget(new QLabel(toQt(headline)), 1);
    return row;
}

QHBoxLayout* buttonRow(QDialog& dialog, const TrustDialogRequest& request) {
    auto* row = new QHBoxLayout;
    auto* confirm = new QPushButton(toQt(request.confirm));
    confirm->setFont(boldFont(*confirm));
    auto* decline = new QPushButton(toQt(request.decline));
    decline->setFont(boldFont(*decline));
    // DeclineWidth is a floor: a size hint of 50 gives 64, one of 90 stays 90, so a long
    // translation still fits. The confirm button stretches over the rest of the row.
    decline->setFixedWidth(std::max(DeclineWidth, decline->sizeHint().width()));
    QObject::connect(confirm, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(decline, &QPushButton::clicked, &dialog, &QDialog::reject);
    row->addWidget(confirm, 1);
    row->addWidget(decline);
    return row;
}

bool runOnDesktop(const TrustDialogRequest& request) {
    TopWindow::releaseAllCaptures();
    QDialog dialog(request.owner ? request.owner->widget() : nullptr);
    dialog.setWindowTitle(toQt(request.title));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(headlineRow(request.headline));
    layout->addSpacing(4);
    QLabel* file = addLine(*layout, request.file, true);
    file->setFrameShape(QFrame::Box);
    layout->addSpacing(8);
    addLine(*layout, request.risk, false);
    addLine(*layout, request.advice, false);
    layout->addSpacing(4);
    addLine(*layout, request.note, true);
    layout->addSpacing(8);
    layout->addLayout(buttonRow(dialog, request));
    return dialog.exec() == QDialog::Accepted;
}

// Built on first use and returned by reference, so that setTrustDialogRunner can write to the same
// object that showTrustDialog reads.
TrustDialogRunner& currentRunner() {
    static TrustDialogRunner runner = runOnDesktop;
    return runner;
}

} // namespace

bool showTrustDialog(const TrustDialogRequest& request) {
    // A copy: the runner may replace itself.
    TrustDialogRunner runner = currentRunner();
    return runner(request);
}

TrustDialogRunner setTrustDialogRunner(TrustDialogRunner runner) {
    // A null runner is swapped for runOnDesktop before it is stored, so showTrustDialog can call
    // what it finds without testing it.
    return std::exchange(currentRunner(), runner ? std::move(runner) : TrustDialogRunner(runOnDesktop));
}

} // namespace Platform::Ui
