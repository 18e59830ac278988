/*
 * Wraps ViewerWidget as an embeddable control. The constructor builds the viewer from the module
 * folder's settings, each resize keeps it filling the control, and wheel turns become scroll calls
 * on the viewer core. DisplayImage forwards the text to LoadDocument and reports kOk whatever the
 * outcome, while pageShown is relayed from the viewer.
 */
#include "folio_process.hpp"

#include <QResizeEvent>
#include <QWheelEvent>
#include <cstdlib>

#include "com_identifiers.hpp"
#include "folio/paths.hpp"
#include "viewer/desktop_ports.hpp"
#include "window/viewer_widget.hpp"

namespace folio::view {

namespace viewer = folio::viewer;

std::string DefaultModuleFolder() {
    // The address of this function locates the library on disk, and the folder is derived from
    // that.
    return folio::paths::ModuleFolder(reinterpret_cast<const void*>(&DefaultModuleFolder), {"orvane.jpg"});
}

FolioProcess::FolioProcess(QWidget* parent, const std::string& moduleFolder) : QWidget(parent) {
    setObjectName(QStringLiteral("FolioProcess"));
    setFocusPolicy(Qt::StrongFocus);
    // An empty folder argument falls back to DefaultModuleFolder before the settings are read.
    viewer_ = new ViewerWidget(
        viewer::DefaultViewerSettings(moduleFolder.empty() ? DefaultModuleFolder() : moduleFolder), this);
    // A starting size that holds only until the first resizeEvent sets the real one.
    viewer_->setGeometry(0, 0, 500, 300);
    viewer_->show();
    connect(viewer_, &ViewerWidget::pageShown, this, &FolioProcess::pageShown);
}

FolioProcess::~FolioProcess() = default;

long FolioProcess::DisplayImage(const QString& text) {
    viewer_->LoadDocument(text.toStdString());
    return com::kOk;
}

QSize FolioProcess::sizeHint() const { return QSize(2 * logicalDpiX(), 2 * logicalDpiY()); }

void FolioProcess::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    viewer_->setGeometry(0, 0, width(), height());
}

void FolioProcess::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    // Direction is 1 for a positive delta and 0 for a negative one, and the amount is the
    // magnitude: one notch towards the user (-120) gives (0, 120).
    if (delta != 0) {
        // Towards the user (negative) scrolls down, away up, by the delta; failures are swallowed.
        viewer_->Core().ScrollCurrentPage(static_cast<short>(delta > 0 ? 1 : 0), std::abs(delta));
    }
    event->accept();
    // Wheeling takes keyboard focus as well, so later key presses reach the control.
    setFocus(Qt::MouseFocusReason);
}

}  // namespace folio::view
