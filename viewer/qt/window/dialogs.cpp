/*
 * Builds the viewer's modal single-field dialogs. ViewerDialog stacks the static texts, a row with
 * an optional label and the line edit, and an OK/Cancel button box, then fixes its size. Each
 * subclass widens the field, restricts its input or overrides accept(). When shown, the dialog is
 * centred on the parent's top-level window and the edit gets the focus. Callers run exec() and
 * read the edit, or Result(), only after it returns Accepted.
 */
#include "dialogs.hpp"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include "viewer/ids.hpp"
#include "viewer/messages.hpp"

namespace folio::view {

namespace text = folio::viewer::text;
namespace resource = folio::viewer::resource;

ViewerDialog::ViewerDialog(QWidget* parent, int dialogId, int editId, const char* caption,
                           const std::vector<const char*>& texts, const char* label, const QString& initial)
    : QDialog(parent) {
    // Object names are built from the ids passed in, so the dialog and its field can be found by
    // name.
    setObjectName(QStringLiteral("dialog%1").arg(dialogId));
    setWindowTitle(QString::fromUtf8(caption));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->setSpacing(8);
    for (const char* line : texts) {
        auto* shown = new QLabel(QString::fromUtf8(line), this);
        shown->setWordWrap(true);
        layout->addWidget(shown);
    }
    // The edit is created before the label row so that the label can take it as its buddy; the
    // label's mnemonic then moves focus to the field.
    edit_ = new QLineEdit(initial, this);
    edit_->setObjectName(QStringLiteral("edit%1").arg(editId));
    edit_->setMinimumWidth(260);
    auto* row = new QHBoxLayout;
    // With a null label the row holds the edit alone.
    if (label != nullptr) {
        auto* named = new QLabel(QString::fromUtf8(label), this);
        named->setBuddy(edit_);
        row->addWidget(named);
    }
    // Stretch factor 1 gives the edit all spare width in the row.
    row->addWidget(edit_, 1);
    layout->addLayout(row);

    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QString::fromUtf8(text::kButtonOk), QDialogButtonBox::AcceptRole);
    cancel_ = buttons->addButton(QString::fromUtf8(text::kButtonCancel), QDialogButtonBox::RejectRole);
    // Enter triggers OK. Cancel is not auto-default, so OK stays the default button even when
    // Cancel has the focus.
    ok_->setDefault(true);
    ok_->setAutoDefault(true);
    cancel_->setAutoDefault(false);
    // These connect to the virtual QDialog::accept and reject, so the subclass overrides run when
    // OK is pressed.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addSpacing(4);
    layout->addWidget(buttons);
    // The width is at least 380 and the height is the size hint; for example, a 320x140 hint gives
    // a fixed size of 380x140.
    setFixedSize(sizeHint().expandedTo(QSize(380, 0)));
}

void ViewerDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (parentWidget() != nullptr) {
        // Centred over the parent window.
        const QRect over = parentWidget()->window()->frameGeometry();
        // Moves the dialog's top-left so that its centre sits on the centre of the frame. For
        // example, a frame at (100,100) sized 800x600 has centre (499,399); a 380x140 dialog has
        // local centre (189,69), so it moves to (310,330).
        move(over.center() - rect().center());
    }
    // This runs after the base show, so the field has the focus every time the dialog opens.
    edit_->setFocus(Qt::OtherFocusReason);
}

ServerAddressDialog::ServerAddressDialog(QWidget* parent, const std::string& shown,
                                         std::function<std::string(const std::string&)> confirm)
    : ViewerDialog(parent, resource::kServerAddressDialog, resource::kServerAddressEdit,
                   text::kServerDialogCaption, {text::kServerDialogPrompt, text::kServerDialogNote},
                   text::kServerDialogLabel, QString::fromStdString(shown)),
      confirm_(std::move(confirm)) {
    // The base constructor has already fixed the size with its 380 floor, so after widening the
    // edit the size must be fixed again here, or the wider field would not fit.
    edit_->setMinimumWidth(360);
    setFixedSize(sizeHint().expandedTo(QSize(460, 0)));
}

void ServerAddressDialog::accept() {
    // The callback runs before QDialog::accept, while the dialog is still open. Result() holds
    // what it returns, which may differ from the typed text. With no callback, Result() is the
    // typed text.
    result_ = confirm_ ? confirm_(edit_->text().toStdString()) : edit_->text().toStdString();
    QDialog::accept();
}

GoToDialog::GoToDialog(QWidget* parent)
    : ViewerDialog(parent, resource::kGoToDialog, resource::kGoToEdit, text::kGoToCaption,
                   {text::kGoToPrompt}, nullptr, QString::fromUtf8(text::kGoToInitial)) {
    // The pattern allows zero or more digits, so an empty field can still be accepted. The edit is
    // the validator's parent.
    edit_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit_));
    edit_->setAlignment(Qt::AlignRight);
    edit_->setMinimumWidth(120);
    setFixedSize(sizeHint().expandedTo(QSize(300, 0)));
}

void GoToDialog::showEvent(QShowEvent* event) {
    ViewerDialog::showEvent(event);
    // This runs after the base handler has focused the edit. It selects the first character of the
    // initial text.
    edit_->setSelection(0, 1);
}

CustomZoomDialog::CustomZoomDialog(QWidget* parent, std::function<bool(const std::string&)> accept)
    : ViewerDialog(parent, resource::kCustomZoomDialog, resource::kCustomZoomEdit, text::kCustomZoomCaption,
                   {text::kCustomZoomPrompt}, text::kCustomZoomLabel,
                   QString::fromUtf8(text::kCustomZoomInitial)),
      acceptText_(std::move(accept)) {}

void CustomZoomDialog::accept() {
    // When the callback rejects the text, the dialog stays open and nothing is recorded. With no
    // callback, every text is accepted.
    if (acceptText_ && !acceptText_(edit_->text().toStdString())) {
        edit_->setFocus(Qt::OtherFocusReason);
        return;
    }
    QDialog::accept();
}

}  // namespace folio::view
