// What the page display component of a <folio-viewer> shows: the picture's
// size, the zoom, the rotation and the scroll position inside a viewport. The
// element draws exactly this state; the viewer core reads it back by dispatch
// id without waiting for the page.
//
// Units: zoom in percent, 100 = one picture pixel per device pixel of the
// page (so HiDPI screens show the page at its true size); viewport, scroll
// positions and event coordinates in the page's CSS pixels, as the viewer's
// layout is.
#pragma once

#include <cstdint>

namespace folio::bridge {

class PageView {
  public:
    void SetViewport(int32_t width, int32_t height, double deviceRatio);
    // A new picture: rotation and scroll start again, the zoom stays (an
    // explicit zoom survives paging).
    void SetPicture(int32_t width, int32_t height);
    void ClearPicture();

    // Zooms about the viewport's centre; false outside 0.01 .. 100000.
    bool SetZoom(float zoom);
    // 0 window, 1 width, 2 height; false for another option. The fit is kept
    // until the zoom is set, so that a rotation fits the turned page again.
    bool Fit(int option);
    // Quarter turns, clockwise positive.
    void Rotate(int quarterTurns);
    // 0 down, 1 up, 2 right, 3 left; false for another direction.
    bool ScrollBy(int direction, int32_t amount);
    void SetScrollX(int32_t x);
    void SetScrollY(int32_t y);

    bool HasPicture() const { return pictureWidth_ > 0 && pictureHeight_ > 0; }
    int32_t PictureWidth() const { return pictureWidth_; }
    int32_t PictureHeight() const { return pictureHeight_; }
    int32_t ViewportWidth() const { return viewportWidth_; }
    int32_t ViewportHeight() const { return viewportHeight_; }
    float Zoom() const { return zoom_; }
    int Rotation() const { return rotation_; }  // degrees clockwise: 0, 90, 180, 270
    int32_t ScrollX() const { return scrollX_; }
    int32_t ScrollY() const { return scrollY_; }
    double DeviceRatio() const { return ratio_; }
    // The picture's size on screen after rotation and zoom, in CSS pixels.
    int32_t ShownWidth() const;
    int32_t ShownHeight() const;
    int32_t MaxScrollX() const;
    int32_t MaxScrollY() const;

  private:
    void ApplyFit();
    void ClampScroll();

    int32_t pictureWidth_ = 0, pictureHeight_ = 0;
    double ratio_ = 1.0;
    int32_t viewportWidth_ = 0, viewportHeight_ = 0;
    float zoom_ = 100.0f;
    int rotation_ = 0;
    int32_t scrollX_ = 0, scrollY_ = 0;
    int fit_ = -1;  // the fit in force, -1 after an explicit zoom
};

}  // namespace folio::bridge
