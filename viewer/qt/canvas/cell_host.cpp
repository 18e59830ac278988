/*
 * Adapts a PageCanvas to the viewer's CellHost interface. The constructor creates the canvas as a
 * child of the given widget and shows it at the cell rectangle, and each later call forwards to
 * that canvas. ConnectEvents sets the event sink, and the destructor clears it before deleting the
 * canvas.
 */
#include "cell_host.hpp"

#include <QPoint>

namespace folio::view {

namespace {
QRect ToQRect(const folio::viewer::Rect& rect) {
    // A rectangle whose right or bottom lies before its left or top becomes an empty size rather
    // than a negative one.
    return QRect(rect.left, rect.top, std::max(0, rect.width()), std::max(0, rect.height()));
}
}  // namespace

CanvasCellHost::CanvasCellHost(PageStore& store, QWidget* parent, const folio::viewer::Rect& rect)
    : canvas_(new PageCanvas(store, parent)) {
    canvas_->setGeometry(ToQRect(rect));
    canvas_->show();
}

CanvasCellHost::~CanvasCellHost() {
    canvas_->SetEventSink(nullptr, 0);
    delete canvas_;
}

bool CanvasCellHost::ConnectEvents(folio::viewer::ComponentEvents& sink, int cell) {
    canvas_->SetEventSink(&sink, cell);
    return true;
}

void CanvasCellHost::DisconnectEvents() { canvas_->SetEventSink(nullptr, 0); }

void CanvasCellHost::Place(const folio::viewer::Rect& rect) {
    canvas_->setGeometry(ToQRect(rect));
    canvas_->show();
}

void CanvasCellHost::Hide() { canvas_->hide(); }

void CanvasCellHost::Focus() { canvas_->setFocus(Qt::OtherFocusReason); }

folio::viewer::Point CanvasCellHost::ToScreen(folio::viewer::Point client) {
    const QPoint global = canvas_->mapToGlobal(QPoint(client.x, client.y));
    return folio::viewer::Point{global.x(), global.y()};
}

}  // namespace folio::view
