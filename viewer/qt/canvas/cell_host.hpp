// A display cell's host: a PageCanvas placed in the viewer window's image
// area. Destroying the host disconnects the events and removes the canvas.
#pragma once

#include <memory>

#include "page_canvas.hpp"
#include "viewer/ports.hpp"

class QWidget;

namespace folio::view {

class CanvasCellHost : public folio::viewer::CellHost {
  public:
    CanvasCellHost(PageStore& store, QWidget* parent, const folio::viewer::Rect& rect);
    ~CanvasCellHost() override;

    folio::viewer::PageComponent& Component() override { return *canvas_; }
    bool ConnectEvents(folio::viewer::ComponentEvents& sink, int cell) override;
    void DisconnectEvents() override;
    void Place(const folio::viewer::Rect& rect) override;
    void Hide() override;
    void Focus() override;
    folio::viewer::Point ToScreen(folio::viewer::Point client) override;

    PageCanvas& Canvas() { return *canvas_; }

  private:
    PageCanvas* canvas_;  // a child of the viewer window, deleted with this host
};

}  // namespace folio::view
