// DlgDown: the progress dialog.
#include "download/qt/dlg_down.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QPixmap>

#include "download/texts.hpp"
#include "folio/qt/message_box.hpp"
#include "folio/qt/wait_cursor.hpp"

namespace folio::download::qt {
namespace {

// fromStdString reads the bytes as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// The numeric id stored as objectName is how Control and SetText find the label again. Plain text
// keeps names containing markup characters from being rendered as rich text.
QLabel* MakeLabel(QWidget* parent, const char* text, QRect place, int id) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setGeometry(place);
    label->setObjectName(QString::number(id));
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

// Each value is multiplied by 1.5 and rounded, so (0, 0, 225, 138) gives a 338 x 207 pixel size,
// since 337.5 rounds up.
QRect FromDialogUnits(int x, int y, int width, int height) {
    return QRect(qRound(x * kPixelsPerDialogUnitX), qRound(y * kPixelsPerDialogUnitY),
                 qRound(width * kPixelsPerDialogUnitX), qRound(height * kPixelsPerDialogUnitY));
}

DlgDown::DlgDown(viewer::ShellPort& shell, QWidget* parent) : QWidget(parent), shell_(shell) {
    setObjectName(QStringLiteral("DlgDown"));
    resize(FromDialogUnits(0, 0, 225, 138).size());
    setAutoFillBackground(true);

    animation_ = new DownloadAnimation(this);
    animation_->move(FromDialogUnits(7, 7, 213, 37).topLeft());
    animation_->setObjectName(QString::number(control::kAnimation));

    icon_ = new QLabel(this);
    icon_->setObjectName(QString::number(control::kFinishedIcon));
    // The 32 x 32 icon keeps its own size, as a static icon does.
    icon_->setGeometry(QRect(FromDialogUnits(15, 15, 20, 20).topLeft(), QSize(32, 32)));
    // Drawn at scale 2 once and kept hidden until ShowFinished.
    icon_->setPixmap(QPixmap::fromImage(DrawFinishedIcon(2.0)));
    icon_->hide();
    finishedText_ =
        MakeLabel(this, text::kFinishedTextInitial, FromDialogUnits(56, 24, 51, 8), control::kFinishedText);
    finishedText_->hide();

    stateLabel_ =
        MakeLabel(this, text::kStateLabelInitial, FromDialogUnits(7, 52, 110, 8), control::kStateLabel);
    currentFile_ = MakeLabel(this, text::kCurrentFileInitial, FromDialogUnits(7, 65, 213, 8),
                             control::kCurrentFileLabel);
    currentFile_->setTextInteractionFlags(Qt::NoTextInteraction);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QString::number(control::kProgressBar));
    progress_->setGeometry(FromDialogUnits(7, 78, 213, 10));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);

    pathLabel_ =
        MakeLabel(this, text::kPathLabelInitial, FromDialogUnits(7, 92, 213, 8), control::kPathLabel);
    totals_ = MakeLabel(this, text::kTotalsInitial, FromDialogUnits(7, 104, 172, 8), control::kTotalsLabel);

    openFolder_ = new QPushButton(QString::fromUtf8(text::kOpenFolder), this);
    openFolder_->setObjectName(QString::number(control::kOpenFolderButton));
    openFolder_->setGeometry(FromDialogUnits(79, 117, 56, 14));
    cancel_ = new QPushButton(QString::fromUtf8(text::kCancel), this);
    cancel_->setObjectName(QString::number(control::kCancelButton));
    cancel_->setGeometry(FromDialogUnits(147, 117, 58, 14));
    connect(openFolder_, &QPushButton::clicked, this, &DlgDown::OpenFolder);
    connect(cancel_, &QPushButton::clicked, this, &DlgDown::Cancel);

    // The dialog's initialisation: path label with the (still empty) path,
    // open-folder disabled, the animation playing, the continue flag set.
    pathLabel_->setText(QString::fromUtf8(text::kPathLabelPrefix));
    // The folder button stays disabled until ShowFinished enables it.
    openFolder_->setEnabled(false);
    continue_ = true;
}

// Searches all descendants by objectName and returns null for an unknown id. The animation, bar
// and buttons carry ids too, so callers must check the widget type.
QWidget* DlgDown::Control(int id) const { return findChild<QWidget*>(QString::number(id)); }

void DlgDown::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show sets the bar to 50; later shows leave the batch's value.
    if (!shownOnce_) {
        shownOnce_ = true;
        progress_->setValue(50);
    }
}

void DlgDown::ShowMessage(const viewer::MessageBoxRequest& request) {
    // Owner::None gives the box no parent; otherwise it is owned by the dialog.
    folio::qt::ShowMessageBox(request.owner == viewer::Owner::None ? nullptr : this, request);
}

bool DlgDown::AskYesNo(const std::string& text, const std::string& caption) {
    // A set question_ replaces the modal box entirely. The box defaults to Yes, so Enter answers
    // yes.
    if (question_) return question_(text, caption);
    QMessageBox box(QMessageBox::NoIcon, Q(caption), Q(text), QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

int DlgDown::ProgressPosition() { return progress_->value(); }

// Events wait until the batch takes them between documents, but the bar and
// the labels are painted at once, so each page shows as it is written.
void DlgDown::SetProgressPosition(int position) {
    // Out-of-range values are pinned, so 130 becomes 100. Painting at once, and stepping the
    // animation here, keeps the dialog moving while the batch holds the event loop.
    progress_->setValue(std::clamp(position, 0, 100));
    if (progress_->isVisible()) progress_->repaint();
    animation_->PaintCurrentFrameNow();
}

void DlgDown::SetText(int controlId, const std::string& text) {
    // qobject_cast drops ids that are not labels, such as the bar or the buttons, so those calls
    // do nothing.
    auto* label = qobject_cast<QLabel*>(Control(controlId));
    if (label == nullptr) return;
    label->setText(Q(text));
    if (label->isVisible()) label->repaint();
}

// Button clicks are handled here during a batch, which is where Cancel clears continue_ and where
// a close request is recorded.
void DlgDown::ProcessPendingEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void DlgDown::BeginBatch() {
    inBatch_ = true;
    // Closing is kept, so a close asked for before the batch is not turned back into Running.
    if (state_ != State::Closing) state_ = State::Running;
}

void DlgDown::EndBatch() {
    inBatch_ = false;
    DeliverClose();
}

// The flag is cleared first, so each request is delivered once. The queued call closes the host
// after the current call returns, and QPointer skips a host that is already gone.
void DlgDown::DeliverClose() {
    if (!closePending_) return;
    closePending_ = false;
    if (host_) QMetaObject::invokeMethod(host_.data(), &QWidget::close, Qt::QueuedConnection);
}

// continue_ is left as it is; the relabelled button still runs Cancel.
void DlgDown::ShowFinished() {
    state_ = State::Finished;
    stateLabel_->setText(QString::fromUtf8(text::kStateFinished));
    cancel_->setText(QString::fromUtf8(text::kClose));
    openFolder_->setEnabled(true);
    animation_->hide();
    icon_->show();
    finishedText_->show();
}

void DlgDown::CloseHost() {
    // The state becomes Closing at once, even when delivery waits for EndBatch.
    state_ = State::Closing;
    closePending_ = true;
    // Outside a batch the close goes out at once; during one, when it has
    // returned (the host must not go away under a running batch).
    if (!inBatch_) DeliverClose();
}

void DlgDown::SetWaitCursor(bool on) { folio::qt::SetWaitCursor(on); }

void DlgDown::OpenFolder() {
    // Opens the path the worker last reported; the button is enabled only after ShowFinished.
    shell_.Open(downloadPath_);
    CloseHost();
}

void DlgDown::Cancel() {
    // From now on ContinueFlag reports false to the worker.
    continue_ = false;
    CloseHost();
}

}  // namespace folio::download::qt
