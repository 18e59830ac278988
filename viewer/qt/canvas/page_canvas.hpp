// PageCanvas: the page display component of a display cell. It shows one
// picture file of any type the image file access library reads, decoded with
// the same pixels (PageStore, through the kit beneath that library), and is
// driven by dispatch id like the component it stands in for:
//
//   put/get 1    path of the file shown; "" shows nothing. A file that is not
//                a picture fails the put with the decoder's reason.
//   get/put 5    zoom in percent (32-bit float); 100 = one picture pixel per
//                device pixel, also on HiDPI screens.
//   get/put 27, 28  horizontal / vertical scroll position in widget pixels,
//                kept between 0 and what the zoomed page leaves to scroll.
//   get 18       true while a picture is shown.
//   get 19, 39   height and width of the shown picture, in picture pixels as
//                turned.
//   call 301     redraw with the current settings.
//   call 352 (16-bit mode)  fit 0 window, 1 width, 2 height (sets the zoom).
//   call 320, 321, 311      turn 90 degrees left, right, 180 degrees (an
//                optional argument is accepted and not used).
//   call 323 (16-bit direction, 32-bit amount)  scroll 0 down, 1 up, 2 right,
//                3 left by that many pixels.
//
// Ids without a visible effect here: 17 and 21 (display settings), 24, 32,
// 33 and 38 (creation settings) and 2048 (first-bind setting) are kept and
// read back as put; 307 (clear region, four 32-bit numbers) and 305 (clear
// display) drop the scaled copy of the page, which is made again when the
// page is next drawn; 319 (after a click) does nothing. Any other id fails
// with an empty description, as an unknown member would.
//
// A new picture starts unturned at the top left; the zoom stays. The page is
// centred when it is smaller than the canvas. Zoomed out, it is painted from
// a smoothly scaled copy made once per zoom and turn; zoomed in, straight
// from the decoded picture, pixels kept sharp. Nothing is decoded again for
// zoom, scroll or turns.
//
// Events (button down, move, click, key down, double click) go to the
// ComponentEvents sink with the cell index, positions in widget pixels,
// buttons 1 left, 2 right, 4 middle, shift 1 Shift, 2 Ctrl, 4 Alt, and key
// codes as the viewer knows them (0x21 Page Up ... 0x28 Down).
#pragma once

#include <QImage>
#include <QWidget>
#include <map>
#include <memory>
#include <string>

#include "page_store.hpp"
#include "viewer/ports.hpp"

namespace folio::view {

class PageCanvas : public QWidget, public folio::viewer::PageComponent {
    Q_OBJECT

  public:
    PageCanvas(PageStore& store, QWidget* parent);
    ~PageCanvas() override;

    folio::viewer::DispatchResult Put(int dispid, const folio::viewer::Variant& value) override;
    folio::viewer::DispatchResult Get(int dispid) override;
    folio::viewer::DispatchResult Call(int dispid,
                                       const std::vector<folio::viewer::Variant>& arguments) override;

    void SetEventSink(folio::viewer::ComponentEvents* sink, int cell);

    // State, for the window and for tests.
    bool HasPicture() const { return page_ != nullptr; }
    const QImage& Picture() const;
    float Zoom() const { return zoom_; }
    int Turns() const { return turns_; }
    QPoint ScrollPosition() const { return scroll_; }
    // Where the page is drawn, in widget pixels.
    QRectF PageRect() const;
    int PaintCount() const { return paintCount_; }

  signals:
    // After a paint that drew a picture.
    void pagePainted();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    folio::viewer::DispatchResult ShowFile(const std::string& path);
    QSize TurnedPictureSize() const;
    QSize DeviceViewport() const;
    QSizeF ZoomedLogicalSize() const;
    void SetScroll(QPoint position);
    void Fit(int mode);
    void Turn(int quarterTurns);
    void DropScaledCopy();
    const QImage* ScaledCopyForView();

    PageStore& store_;
    std::shared_ptr<const DecodedPage> page_;
    std::string path_;
    float zoom_ = 100.0f;
    int turns_ = 0;
    QPoint scroll_;
    ScaledView scaledView_;
    QImage scaled_;
    std::map<int, folio::viewer::Variant> settings_;
    folio::viewer::ComponentEvents* sink_ = nullptr;
    int cell_ = 0;
    bool pressInside_ = false;
    int paintCount_ = 0;
};

// Key codes the viewer knows for a Qt key; 0 for the others.
int VirtualKeyCode(int qtKey);

}  // namespace folio::view
