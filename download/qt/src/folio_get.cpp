// FolioGet: the control widget around the dialog and the worker.
#include "download/qt/folio_get.hpp"

#include <QPainter>
#include <QResizeEvent>

#include "download/config.hpp"
#include "download/download_worker.hpp"
#include "download/qt/dlg_down.hpp"
#include "download/texts.hpp"
#include "folio/paths.hpp"
#include "viewer/desktop_ports.hpp"

namespace folio::download::qt {
namespace {

// An address inside this library, so the module folder is the library's.
int moduleAnchor;

}  // namespace

// Used only when Options leaves moduleFolder empty; tests pass their own folder instead of the
// library's.
std::string FetchModuleFolder() { return paths::ModuleFolder(&moduleAnchor, {"orvane.jpg"}); }

FolioGet::FolioGet(QWidget* parent) : FolioGet(Options{}, parent) {}

// A null fetch or shell in Options is replaced by a default owned in ownFetch_ or ownShell_ and
// kept as long as the control; given ports are only borrowed and must outlive the control. The
// references below are taken after the owned objects exist.
FolioGet::FolioGet(Options options, QWidget* parent) : QWidget(parent) {
    moduleFolder_ = options.moduleFolder.empty() ? FetchModuleFolder() : options.moduleFolder;
    if (options.fetch == nullptr) ownFetch_ = std::make_unique<viewer::CurlFetch>();
    if (options.shell == nullptr) ownShell_ = std::make_unique<viewer::DesktopShell>();
    viewer::FetchPort& fetch = options.fetch ? *options.fetch : *ownFetch_;
    viewer::ShellPort& shell = options.shell ? *options.shell : *ownShell_;

    // The dialog is created first because the worker keeps a reference to it; as a Qt child it is
    // deleted by the QWidget base, after worker_ has been destroyed with the members.
    dialog_ = new DlgDown(shell, this);
    dialog_->move(0, 0);
    worker_ = std::make_unique<DownloadWorker>(*dialog_, fetch, viewer::DefaultViewerSettings(moduleFolder_));
    worker_->SetImageRootOverride(options.imageRoot);
    // Starts at the 340 by 200 hint, which also sizes the dialog through resizeEvent.
    resize(sizeHint());
}

FolioGet::~FolioGet() = default;

QSize FolioGet::sizeHint() const { return {340, 200}; }

// The worker handles the whole list before it returns, and EndBatch follows it; an empty list
// gives an empty string and finishes at once.
void FolioGet::DownloadImage(const QString& list) {
    dialog_->BeginBatch();
    worker_->DownloadImage(list.toStdString());
    dialog_->EndBatch();
}

// Read from the config file on each call, never cached, so edits to the file show at once.
QString FolioGet::bstrFilePath() const {
    return QString::fromStdString(ReadImageRoot(worker_->ConfigPath()));
}

void FolioGet::setBstrFilePath(const QString& value) {
    WriteImageRoot(worker_->ConfigPath(), value.toStdString());
}

// hostChosen_ keeps showEvent from replacing this host with the top-level window.
void FolioGet::SetHostWindow(QWidget* host) {
    hostChosen_ = true;
    dialog_->SetHost(host);
}

void FolioGet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Until a host is set, every show makes the current top-level window the dialog's host.
    if (!hostChosen_) dialog_->SetHost(window());
}

void FolioGet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The dialog always covers the whole control, e.g. 500 by 400 after resize(500, 400).
    dialog_->setGeometry(0, 0, event->size().width(), event->size().height());
}

void FolioGet::paintEvent(QPaintEvent*) {
    // The control's own picture, seen where the dialog does not cover it: a
    // frame and its name centred, the baseline through the middle.
    QPainter p(this);
    // Shrunk by one so a one-pixel outline lands on the last column and row, 339 and 199 for 340
    // by 200.
    const QRect bounds = rect().adjusted(0, 0, -1, -1);
    p.setPen(palette().color(QPalette::WindowText));
    p.setBrush(palette().color(QPalette::Base));
    p.drawRect(bounds);
    const QString label = QString::fromUtf8(text::kControlLabel);
    const int width = p.fontMetrics().horizontalAdvance(label);
    // Centred by half the text's advance: with bounds centre x 169 and a 60-pixel label the text
    // starts at x 139.
    p.drawText(QPoint(bounds.center().x() - width / 2, bounds.center().y()), label);
}

}  // namespace folio::download::qt
