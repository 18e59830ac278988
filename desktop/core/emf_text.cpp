// EMF text records.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "emf_player.hpp"

namespace picdesk::emf {

// Text: placed at the mapped reference point and drawn upright in device
// space, so flipped map modes (y up) still show readable text.
void Player::TextRecord(const Record& r, bool wide) {
    // Text is not collected into a path bracket, so inside one it is skipped.
    if (path_) return;
    const int32_t x = r.I32(36), y = r.I32(40);
    const uint32_t chars = r.U32(44), offString = r.U32(48);
    const size_t bytes = size_t(chars) * (wide ? 2 : 1);
    // Allows at most 100000 characters, and the string must lie wholly inside the record.
    if (chars == 0 || chars > 100000 || !r.Has(offString, bytes)) return;
    QString text;
    if (wide) {
        // The string is copied into an aligned buffer before being read as UTF-16, because the
        // offset in the record may be odd.
        std::vector<char16_t> units(chars);
        std::memcpy(units.data(), r.At(offString), bytes);
        text = QString::fromUtf16(units.data(), qsizetype(units.size()));
    } else {
        text = QString::fromLatin1(reinterpret_cast<const char*>(r.At(offString)), qsizetype(chars));
    }
    const QTransform t = ToImage();
    // With bit 1 of the alignment set, text starts at the current position and moves it on
    // afterwards.
    QPointF anchor = (state_.textAlign & 1) ? state_.position : QPointF(x, y);
    QPointF at = t.map(anchor);
    // The length of the mapped y unit gives pixels per logical unit whatever the flip or rotation.
    // A height of 0 falls back to 12 units.
    const double scaleY = std::hypot(t.m21(), t.m22());
    double pixelHeight = std::abs(double(state_.font.height)) * scaleY;
    if (state_.font.height == 0) pixelHeight = 12 * scaleY;
    if (!std::isfinite(at.x()) || !std::isfinite(at.y()) || std::abs(at.x()) > kCoordinateLimit ||
        std::abs(at.y()) > kCoordinateLimit || pixelHeight < 1 || pixelHeight > 4000)
        return;
    QFont font(state_.font.face);
    font.setPixelSize(int(std::lround(pixelHeight)));
    font.setWeight(QFont::Weight(std::clamp(state_.font.weight, 100, 900)));
    font.setItalic(state_.font.italic);
    font.setUnderline(state_.font.underline);
    font.setStrikeOut(state_.font.strikeOut);
    // The transform is dropped so glyphs are placed upright in image pixels, turned only by the
    // escapement. The escapement is in tenths of a degree and is negated because Qt turns
    // clockwise with y down.
    painter_.resetTransform();
    painter_.setFont(font);
    QFontMetricsF metrics(font, &image_);
    const double width = metrics.horizontalAdvance(text);
    double dx = 0, dy = 0;
    switch (state_.textAlign & 6) {
        case 6:
            dx = -width / 2;
            break;  // centre
        case 2:
            dx = -width;
            break;  // right
        default:
            break;
    }
    // drawText's y is the baseline, so top alignment lowers it by the ascent and bottom alignment
    // raises it by the descent.
    switch (state_.textAlign & 24) {
        case 24:
            break;  // baseline
        case 8:
            dy = -metrics.descent();
            break;  // bottom
        default:
            dy = metrics.ascent();
            break;  // top
    }
    painter_.translate(at);
    painter_.rotate(-state_.font.escapement / 10.0);
    if (state_.opaqueBackground)
        painter_.fillRect(QRectF(dx, dy - metrics.ascent(), width, metrics.height()), state_.backColor);
    painter_.setPen(state_.textColor);
    painter_.drawText(QPointF(dx, dy), text);
    // The pixel advance is converted back to logical units with the y scale.
    if (state_.textAlign & 1) state_.position = anchor + QPointF(width / std::max(scaleY, 1e-9), 0);
}

}  // namespace picdesk::emf
