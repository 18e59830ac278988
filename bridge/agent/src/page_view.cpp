/*
 * Keeps the display state of one page as plain numbers and puts the scroll position back inside
 * 0..MaxScroll after every change. The shown size is the picture side times zoom/100, divided by
 * the device ratio; the sides swap at 90 and 270 degrees. The scroll limits are the shown size
 * minus the viewport. While a fit is in force (fit_ 0..2), a new picture or a rotation recomputes
 * the zoom; SetZoom ends the fit.
 */
#include "page_view.hpp"

#include <algorithm>
#include <cmath>

namespace folio::bridge {
namespace {

// These bounds apply to SetZoom and to a computed fit. The lower one also keeps zoom_ above zero,
// and SetZoom divides by zoom_.
constexpr double kMinZoom = 0.01;
constexpr double kMaxZoom = 100000.0;

}  // namespace

void PageView::SetViewport(int32_t width, int32_t height, double deviceRatio) {
    viewportWidth_ = std::max<int32_t>(width, 0);
    viewportHeight_ = std::max<int32_t>(height, 0);
    // A ratio of zero or below becomes 1, so the shown sizes never divide by it.
    ratio_ = deviceRatio > 0 ? deviceRatio : 1.0;
    ClampScroll();
}

void PageView::SetPicture(int32_t width, int32_t height) {
    pictureWidth_ = std::max<int32_t>(width, 0);
    pictureHeight_ = std::max<int32_t>(height, 0);
    rotation_ = 0;
    scrollX_ = scrollY_ = 0;
    // Without a fit the previous zoom is kept as it is, even if it was a fit's result before
    // SetZoom.
    if (fit_ >= 0) ApplyFit();
}

void PageView::ClearPicture() {
    pictureWidth_ = pictureHeight_ = 0;
    rotation_ = 0;
    scrollX_ = scrollY_ = 0;
}

int32_t PageView::ShownWidth() const {
    const int32_t side = rotation_ % 180 == 0 ? pictureWidth_ : pictureHeight_;
    // For example, a picture 2000 pixels wide at zoom 150 on a ratio-2 screen shows 2000*150/100/2
    // = 1500 CSS pixels.
    return static_cast<int32_t>(std::lround(side * static_cast<double>(zoom_) / 100.0 / ratio_));
}

int32_t PageView::ShownHeight() const {
    const int32_t side = rotation_ % 180 == 0 ? pictureHeight_ : pictureWidth_;
    return static_cast<int32_t>(std::lround(side * static_cast<double>(zoom_) / 100.0 / ratio_));
}

int32_t PageView::MaxScrollX() const { return std::max<int32_t>(0, ShownWidth() - viewportWidth_); }
int32_t PageView::MaxScrollY() const { return std::max<int32_t>(0, ShownHeight() - viewportHeight_); }

void PageView::ClampScroll() {
    scrollX_ = std::clamp<int32_t>(scrollX_, 0, MaxScrollX());
    scrollY_ = std::clamp<int32_t>(scrollY_, 0, MaxScrollY());
}

bool PageView::SetZoom(float zoom) {
    if (!(zoom >= kMinZoom && zoom <= kMaxZoom)) return false;
    // Keep the point at the viewport's centre where it is.
    const double ratio = static_cast<double>(zoom) / zoom_;
    // The content point under the centre scales with the zoom ratio. For example, with scroll 100
    // in a 400-wide viewport, zooming from 100 to 200 gives (100+200)*2-200 = 400.
    const double centreX = (scrollX_ + viewportWidth_ / 2.0) * ratio - viewportWidth_ / 2.0;
    const double centreY = (scrollY_ + viewportHeight_ / 2.0) * ratio - viewportHeight_ / 2.0;
    zoom_ = zoom;
    fit_ = -1;
    // Negative targets are cut to zero before rounding; ClampScroll then caps them at the new
    // maximum.
    scrollX_ = static_cast<int32_t>(std::lround(std::max(0.0, centreX)));
    scrollY_ = static_cast<int32_t>(std::lround(std::max(0.0, centreY)));
    ClampScroll();
    return true;
}

bool PageView::Fit(int option) {
    if (option < 0 || option > 2) return false;
    fit_ = option;
    ApplyFit();
    return true;
}

void PageView::ApplyFit() {
    if (!HasPicture() || viewportWidth_ <= 0 || viewportHeight_ <= 0) return;
    const double width = rotation_ % 180 == 0 ? pictureWidth_ : pictureHeight_;
    const double height = rotation_ % 180 == 0 ? pictureHeight_ : pictureWidth_;
    // Each factor is the zoom at which one side fills the viewport in device pixels. A 1000x2000
    // picture in a 500x500 viewport at ratio 2 gives byWidth 1.0 and byHeight 0.5, so fit 0
    // chooses 50 percent.
    const double byWidth = viewportWidth_ * ratio_ / width, byHeight = viewportHeight_ * ratio_ / height;
    double scale = fit_ == 0 ? std::min(byWidth, byHeight) : fit_ == 1 ? byWidth : byHeight;
    zoom_ = static_cast<float>(std::clamp(scale * 100.0, kMinZoom, kMaxZoom));
    scrollX_ = scrollY_ = 0;
    ClampScroll();
}

void PageView::Rotate(int quarterTurns) {
    // The double modulo keeps negative turns within 0..359. Starting from 0, one left turn gives
    // (-90 % 360 + 360) % 360 = 270.
    rotation_ = ((rotation_ + quarterTurns * 90) % 360 + 360) % 360;
    if (fit_ >= 0) {
        ApplyFit();
    } else {
        ClampScroll();
    }
}

bool PageView::ScrollBy(int direction, int32_t amount) {
    // Widening to 64 bits lets the scroll position plus or minus any int32 amount be computed
    // exactly before it is clamped to 0..max.
    const int64_t step = amount;
    auto moved = [&](int32_t from, int64_t by, int32_t max) {
        return static_cast<int32_t>(std::clamp<int64_t>(from + by, 0, max));
    };
    switch (direction) {
        case 0:
            scrollY_ = moved(scrollY_, step, MaxScrollY());
            return true;
        case 1:
            scrollY_ = moved(scrollY_, -step, MaxScrollY());
            return true;
        case 2:
            scrollX_ = moved(scrollX_, step, MaxScrollX());
            return true;
        case 3:
            scrollX_ = moved(scrollX_, -step, MaxScrollX());
            return true;
        default:
            return false;
    }
}

void PageView::SetScrollX(int32_t x) {
    scrollX_ = x;
    ClampScroll();
}

void PageView::SetScrollY(int32_t y) {
    scrollY_ = y;
    ClampScroll();
}

}  // namespace folio::bridge
