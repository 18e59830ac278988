/*
 * Turns a MessageBoxRequest into a QMessageBox with a plain-text body, a mapped icon and OK or
 * OK/Cancel buttons, then shows it modally and maps the pressed button back to an Answer. A
 * replaceable shower, kept in a function-local static, is consulted first by ShowMessageBox, so a
 * test or headless program must call SetMessageBoxShower before any box would appear for it to
 * answer instead.
 */
#include "folio/qt/message_box.hpp"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <utility>

namespace folio::qt {

namespace {

using folio::viewer::Answer;
using folio::viewer::Buttons;
using folio::viewer::Icon;
using folio::viewer::MessageBoxRequest;

// Function-local static, so it is built on first use from any caller; it stays empty until
// SetMessageBoxShower fills it.
MessageBoxShower& Shower() {
    static MessageBoxShower shower;
    return shower;
}

QMessageBox::Icon QtIcon(Icon icon) {
    switch (icon) {
        case Icon::Information:
            return QMessageBox::Information;
        case Icon::Warning:
            return QMessageBox::Warning;
        case Icon::None:
            break;
    }
    // Icon::None and any value not listed fall through to a box without an icon.
    return QMessageBox::NoIcon;
}

}  // namespace

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const MessageBoxRequest& request) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(QString::fromStdString(request.caption));
    box->setText(QString::fromStdString(request.text));
    // Plain text keeps markup-like characters in the request from being interpreted.
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QtIcon(request.icon));
    // With an owner, only that window is blocked; without one, the whole application is.
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    QAbstractButton* ok = box->addButton(QMessageBox::Ok);
    ok->setText(QStringLiteral("确定"));
    box->setDefaultButton(QMessageBox::Ok);
    if (request.buttons == Buttons::OkCancel) {
        box->addButton(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
        box->setEscapeButton(QMessageBox::Cancel);
    } else {
        box->setEscapeButton(QMessageBox::Ok);
    }
    return box;
}

Answer ShowMessageBox(QWidget* parent, const MessageBoxRequest& request) {
    if (Shower()) return Shower()(parent, request);
    auto box = MakeMessageBox(parent, request);
    box->exec();
    // For OK/Cancel, anything but the OK button, including closing the box, is Cancel; an OK-only
    // box always answers Ok.
    return box->clickedButton() == box->button(QMessageBox::Ok) ? Answer::Ok
           : request.buttons == Buttons::Ok                     ? Answer::Ok
                                                                : Answer::Cancel;
}

void SetMessageBoxShower(MessageBoxShower shower) { Shower() = std::move(shower); }

}  // namespace folio::qt
