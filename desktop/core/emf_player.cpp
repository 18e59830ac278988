// The EMF player: page and world transforms, pens and brushes, paths and
// shapes, object selection.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "emf_player.hpp"

namespace picdesk::emf {

// Maps logical coordinates to device units as (p − windowOrigin) · scale + viewportOrigin, because
// each later QTransform call applies to points first. The fixed map modes scale from millimetres
// with y pointing up. For example, at 3.78 pixels per mm, one 0.1 mm unit becomes 0.378 by −0.378.
QTransform Player::PageTransform() const {
    const DeviceState& s = state_;
    double sx = 1, sy = 1;
    switch (s.mapMode) {
        case 2:
            sx = pixelsPerMm_ * 0.1, sy = -sx;
            break;  // MM_LOMETRIC
        case 3:
            sx = pixelsPerMm_ * 0.01, sy = -sx;
            break;  // MM_HIMETRIC
        case 4:
            sx = pixelsPerMm_ * 0.254, sy = -sx;
            break;  // MM_LOENGLISH
        case 5:
            sx = pixelsPerMm_ * 0.0254, sy = -sx;
            break;  // MM_HIENGLISH
        case 6:
            sx = pixelsPerMm_ * 25.4 / 1440, sy = -sx;
            break;  // MM_TWIPS
        case 7:
        case 8:
            // Modes 7 and 8 scale by viewport extent over window extent, and a zero window extent
            // leaves the scale at 1. For example, a 200×100 viewport over a 100×100 window gives 2
            // and 1; mode 7 reduces that to 1 and 1 and keeps each sign.
            if (s.windowExtent.width() != 0 && s.windowExtent.height() != 0) {
                sx = s.viewportExtent.width() / s.windowExtent.width();
                sy = s.viewportExtent.height() / s.windowExtent.height();
                if (s.mapMode == 7) {  // isotropic: the smaller scale on both axes
                    double m = std::min(std::abs(sx), std::abs(sy));
                    sx = std::copysign(m, sx), sy = std::copysign(m, sy);
                }
            }
            break;
        default:
            break;
    }
    QTransform t;
    t.translate(s.viewportOrigin.x(), s.viewportOrigin.y());
    t.scale(sx, sy);
    t.translate(-s.windowOrigin.x(), -s.windowOrigin.y());
    return t;
}

// A low style byte of 5 gives no pen. A width of zero or below becomes a one-pixel cosmetic pen
// that keeps its width under any transform. Style bytes 0 to 4 pick a pattern, and any other byte
// keeps QPen's default solid line.
QPen Player::CurrentPen() const {
    const Pen& p = state_.pen;
    if ((p.style & 0xFF) == 5) return Qt::NoPen;
    QPen pen(p.color);
    pen.setWidthF(p.width);
    pen.setCosmetic(p.width <= 0);
    if (p.width <= 0) pen.setWidth(1);
    static const Qt::PenStyle kStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                           Qt::DashDotDotLine};
    if ((p.style & 0xFF) < 5) pen.setStyle(kStyles[p.style & 0xFF]);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

QBrush Player::CurrentBrush() const {
    const Brush& b = state_.brush;
    // Style 1 means no brush. Style 2 is a hatch whose index 0 to 5 picks the pattern, and a
    // larger index draws solid. Every other style fills solid.
    if (b.style == 1) return Qt::NoBrush;
    if (b.style == 2) {
        static const Qt::BrushStyle kHatches[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                                  Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        return QBrush(b.color, b.hatch < 6 ? kHatches[b.hatch] : Qt::SolidPattern);
    }
    return QBrush(b.color);
}

// Rejects a shape when the transform collapses it (is not invertible), or when the image-space box
// of its control points is not finite or reaches kCoordinateLimit on any side.
bool Player::Reasonable(const QPainterPath& path, const QTransform& t) const {
    if (!t.isInvertible()) return false;
    QRectF box = t.mapRect(path.controlPointRect());
    const double limit = kCoordinateLimit;
    return std::isfinite(box.left()) && std::isfinite(box.right()) && std::isfinite(box.top()) &&
           std::isfinite(box.bottom()) && box.left() > -limit && box.right() < limit && box.top() > -limit &&
           box.bottom() < limit;
}

void Player::Draw(const QPainterPath& path, bool fill, bool stroke) {
    // Collected shapes keep the record's own coordinates, untransformed.
    if (path_) {  // inside a path bracket shapes only collect
        path_->addPath(path);
        return;
    }
    const QTransform t = ToImage();
    if (!Reasonable(path, t)) return;
    painter_.setTransform(t);
    QPen pen = stroke ? CurrentPen() : QPen(Qt::NoPen);
    // A pen wider than the picture is drawn as a fill of its extent at most.
    const double scale = std::sqrt(std::abs(t.determinant()));
    const double widthOnImage = pen.isCosmetic() ? pen.widthF() : pen.widthF() * scale;
    const double diagonal = std::hypot(image_.width(), image_.height());
    // The scale is the transform's mean linear stretch, and a cosmetic width is already in pixels.
    // For example, a 1000×1000 image has a diagonal of about 1414, so a pen over 2828 pixels is
    // cut to 2828 pixels, which is 1414 logical units at scale 2.
    if (widthOnImage > 2 * diagonal) pen.setWidthF(2 * diagonal / std::max(scale, 1e-9));
    // Dashes along a shape much larger than the picture would be counted out
    // one by one; such lines are drawn solid.
    QRectF box = t.mapRect(path.controlPointRect());
    if (pen.style() != Qt::SolidLine && (box.width() > 4 * diagonal || box.height() > 4 * diagonal))
        pen.setStyle(Qt::SolidLine);
    painter_.setPen(pen);
    painter_.setBrush(fill ? CurrentBrush() : QBrush(Qt::NoBrush));
    QPainterPath shaped = path;
    shaped.setFillRule(state_.fillRule);
    painter_.drawPath(shaped);
}

// Returns no points unless all `count` of them fit between pointsOffset and the record's end, and
// Has(pointsOffset, 0) keeps that subtraction from wrapping. For example, a 48-byte record with
// points at 28 holds (48 − 28) / 8 = 2 32-bit points, so a count of 3 gives an empty list.
std::vector<QPointF> Player::Points(const Record& r, size_t countOffset, size_t pointsOffset,
                                    bool small) const {
    const uint32_t count = r.U32(countOffset);
    const size_t pointBytes = small ? 4 : 8;
    std::vector<QPointF> points;
    if (!r.Has(pointsOffset, 0) || count > (r.size() - pointsOffset) / pointBytes) return points;
    points.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        size_t at = pointsOffset + i * pointBytes;
        points.emplace_back(small ? r.I16(at) : r.I32(at), small ? r.I16(at + 2) : r.I32(at + 4));
    }
    return points;
}

void Player::PolyRecord(const Record& r, uint32_t type) {
    // Each 16-bit type sits the same distance from its 32-bit counterpart. For example,
    // kPolylineTo16 gives 89 − 85 + 2 = 6, which is kPolylineTo.
    const bool small = type >= kPolyBezier16;
    const uint32_t base = small ? type - kPolyBezier16 + kPolyBezier : type;
    std::vector<QPointF> pts = Points(r, 24, 28, small);
    const bool bezier = base == kPolyBezier || base == kPolyBezierTo;
    const bool fromCurrent = base == kPolyBezierTo || base == kPolylineTo;
    // The ...To forms prepend the current position, then move it to the figure's last point.
    if (fromCurrent) pts.insert(pts.begin(), state_.position);
    if (pts.size() < 2) return;
    QPainterPath path(pts[0]);
    if (bezier) {
        // Each Bézier takes three points after the start, and one or two trailing points are
        // dropped.
        for (size_t i = 1; i + 2 < pts.size(); i += 3) path.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
    } else {
        for (size_t i = 1; i < pts.size(); ++i) path.lineTo(pts[i]);
    }
    if (base == kPolygon) path.closeSubpath();
    if (fromCurrent) state_.position = path.currentPosition();
    if (path_ && fromCurrent) {  // a figure in a path continues from the current position
        // Inside a path the points extend the figure being collected, with a move added only when
        // the path is empty or ends elsewhere. A curve comes as three elements, which are copied
        // as one cubicTo.
        if (path_->elementCount() == 0 || path_->currentPosition() != pts[0]) path_->moveTo(pts[0]);
        for (int i = 1; i < path.elementCount(); ++i) {
            const QPainterPath::Element& e = path.elementAt(i);
            if (e.type == QPainterPath::CurveToElement && i + 2 < path.elementCount()) {
                path_->cubicTo(e, path.elementAt(i + 1), path.elementAt(i + 2));
                i += 2;
            } else {
                path_->lineTo(e);
            }
        }
        return;
    }
    Draw(path, base == kPolygon, true);
}

void Player::PolyPolyRecord(const Record& r, bool closed, bool small) {
    const uint32_t polygons = r.U32(24);
    const uint32_t total = r.U32(28);
    const size_t pointBytes = small ? 4 : 8;
    // The polygon count is capped by the record size before multiplying, so the count array's size
    // cannot overflow, and that array must lie inside the record.
    if (polygons == 0 || polygons > r.size() / 4 || !r.Has(32, size_t(polygons) * 4)) return;
    const size_t pointsAt = 32 + size_t(polygons) * 4;
    // The total must fit after the count array, and each count is checked against what is left of
    // it. For example, counts 3 and 4 with a total of 7 read points 0–2, then points 3–6 from
    // offset 40.
    if (total > (r.size() - std::min(r.size(), pointsAt)) / pointBytes) return;
    QPainterPath path;
    size_t used = 0;
    for (uint32_t p = 0; p < polygons; ++p) {
        uint32_t count = r.U32(32 + size_t(p) * 4);
        if (count > total - used) return;
        for (uint32_t i = 0; i < count; ++i) {
            size_t at = pointsAt + (used + i) * pointBytes;
            QPointF pt(small ? r.I16(at) : r.I32(at), small ? r.I16(at + 2) : r.I32(at + 4));
            if (i == 0)
                path.moveTo(pt);
            else
                path.lineTo(pt);
        }
        if (closed && count > 0) path.closeSubpath();
        used += count;
    }
    // All polygons are drawn as one path, so the fill rule applies across them.
    Draw(path, closed, true);
}

void Player::ArcRecord(const Record& r, uint32_t type) {
    QRectF box = RectAt(r, 8);
    if (box.width() <= 0 || box.height() <= 0) return;
    QPointF start(r.I32(24), r.I32(28)), end(r.I32(32), r.I32(36));
    QPointF c = box.center();
    // Angles as seen on the page (y down), counter-clockwise as GDI draws by default.
    auto angle = [&](QPointF p) {
        // Dividing by the box sides turns a direction into the ellipse's parameter angle. For
        // example, in a 200×100 box a point 50 right and 50 up of the centre gives atan2(0.5,
        // 0.25) ≈ 63°, not 45°.
        return std::atan2(-(p.y() - c.y()) / box.height(), (p.x() - c.x()) / box.width()) * 180.0 / M_PI;
    };
    double a0 = angle(start), sweep = angle(end) - a0;
    // A sweep of zero or less wraps forward, so equal start and end points give a full ellipse.
    if (sweep <= 0) sweep += 360;
    QPainterPath path;
    // A pie starts at the centre, so closing it adds both radii. A chord closes straight across
    // the arc's ends, and an arc stays open and unfilled.
    if (type == kPie)
        path.moveTo(c);
    else
        path.arcMoveTo(box, a0);
    path.arcTo(box, a0, sweep);
    if (type != kArc) path.closeSubpath();
    Draw(path, type != kArc, true);
}

void Player::Select(uint32_t index) {
    // The index picks white, grey or black brushes, a null brush, or white, black or null pens,
    // and any other stock index changes nothing.
    if (index & 0x80000000u) {  // stock objects
        switch (index & 0x7FFFFFFFu) {
            case 0:
                state_.brush = Brush{0, Qt::white, 0};
                break;
            case 1:
                state_.brush = Brush{0, QColor(192, 192, 192), 0};
                break;
            case 2:
                state_.brush = Brush{0, QColor(128, 128, 128), 0};
                break;
            case 3:
                state_.brush = Brush{0, QColor(64, 64, 64), 0};
                break;
            case 4:
                state_.brush = Brush{0, Qt::black, 0};
                break;
            case 5:
                state_.brush = Brush{1, Qt::white, 0};
                break;
            case 6:
                state_.pen = Pen{0, 0, Qt::white};
                break;
            case 7:
                state_.pen = Pen{0, 0, Qt::black};
                break;
            case 8:
                state_.pen = Pen{5, 0, Qt::black};
                break;
            default:
                break;
        }
        return;
    }
    // An unknown handle is ignored. A found object replaces only the pen, brush or font slot its
    // kind names.
    auto found = objects_.find(index);
    if (found == objects_.end()) return;
    const GdiObject& o = found->second;
    if (o.kind == GdiObject::kPen) state_.pen = o.pen;
    if (o.kind == GdiObject::kBrush) state_.brush = o.brush;
    if (o.kind == GdiObject::kFont) state_.font = o.font;
}

}  // namespace picdesk::emf
