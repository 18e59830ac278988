// EMF player. A metafile is a run of records (type, size, data); every read
// goes through Record, which checks the offset against the record's own
// size, so a short or lying record reads as absent, never past the buffer.
#include "emf_reader.hpp"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <unordered_map>

namespace picdesk {
namespace {

// Record types.
enum : uint32_t {
    kHeader = 1,
    kPolyBezier = 2,
    kPolygon = 3,
    kPolyline = 4,
    kPolyBezierTo = 5,
    kPolylineTo = 6,
    kPolyPolyline = 7,
    kPolyPolygon = 8,
    kSetWindowExtEx = 9,
    kSetWindowOrgEx = 10,
    kSetViewportExtEx = 11,
    kSetViewportOrgEx = 12,
    kEof = 14,
    kSetMapMode = 17,
    kSetBkMode = 18,
    kSetPolyFillMode = 19,
    kSetTextAlign = 22,
    kSetTextColor = 24,
    kSetBkColor = 25,
    kMoveToEx = 27,
    kSaveDc = 33,
    kRestoreDc = 34,
    kSetWorldTransform = 35,
    kModifyWorldTransform = 36,
    kSelectObject = 37,
    kCreatePen = 38,
    kCreateBrushIndirect = 39,
    kDeleteObject = 40,
    kEllipse = 42,
    kRectangle = 43,
    kRoundRect = 44,
    kArc = 45,
    kChord = 46,
    kPie = 47,
    kLineTo = 54,
    kArcTo = 55,
    kBeginPath = 59,
    kEndPath = 60,
    kCloseFigure = 61,
    kFillPath = 62,
    kStrokeAndFillPath = 63,
    kStrokePath = 64,
    kAbortPath = 68,
    kBitBlt = 76,
    kStretchBlt = 77,
    kSetDiBitsToDevice = 80,
    kStretchDiBits = 81,
    kExtCreateFontIndirectW = 82,
    kExtTextOutA = 83,
    kExtTextOutW = 84,
    kPolyBezier16 = 85,
    kPolygon16 = 86,
    kPolyline16 = 87,
    kPolyBezierTo16 = 88,
    kPolylineTo16 = 89,
    kPolyPolyline16 = 90,
    kPolyPolygon16 = 91,
    kExtCreatePen = 95,
};

constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr size_t kMaxObjects = 65536;
constexpr size_t kMaxSavedStates = 1024;
constexpr int kMaxBitmapSide = 32768;
constexpr int64_t kMaxBitmapPixels = 64'000'000;
// Shapes reaching farther than this from the picture (in device pixels) are
// skipped: nothing of them would show, and the rasterizer works in fixed point.
constexpr double kCoordinateLimit = 1e6;

// A bounded view of one record.
class Record {
  public:
    Record(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t size() const { return size_; }
    bool Has(size_t offset, size_t bytes) const { return offset <= size_ && bytes <= size_ - offset; }
    uint32_t U32(size_t offset) const {
        if (!Has(offset, 4)) return 0;
        uint32_t v;
        std::memcpy(&v, data_ + offset, 4);
        return v;
    }
    int32_t I32(size_t offset) const { return int32_t(U32(offset)); }
    int16_t I16(size_t offset) const {
        if (!Has(offset, 2)) return 0;
        int16_t v;
        std::memcpy(&v, data_ + offset, 2);
        return v;
    }
    uint16_t U16(size_t offset) const { return uint16_t(I16(offset)); }
    uint8_t U8(size_t offset) const { return Has(offset, 1) ? data_[offset] : 0; }
    float F32(size_t offset) const {
        uint32_t bits = U32(offset);
        float v;
        std::memcpy(&v, &bits, 4);
        return std::isfinite(v) ? v : 0.0f;
    }
    const uint8_t* At(size_t offset) const { return data_ + offset; }

  private:
    const uint8_t* data_;
    size_t size_;
};

QColor ColorRef(uint32_t value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

struct Pen {
    uint32_t style = 0;  // low byte: 0 solid .. 5 null
    double width = 0;
    QColor color = Qt::black;
};
struct Brush {
    uint32_t style = 0;  // 0 solid, 1 null, 2 hatched
    QColor color = Qt::white;
    uint32_t hatch = 0;
};
struct Font {
    int32_t height = -12;
    int32_t escapement = 0;
    int32_t weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    QString face;
};
struct GdiObject {
    enum Kind { kPen, kBrush, kFont } kind = kPen;
    Pen pen;
    Brush brush;
    Font font;
};

struct DeviceState {
    Pen pen;
    Brush brush;
    Font font;
    QColor textColor = Qt::black;
    QColor backColor = Qt::white;
    bool opaqueBackground = true;
    uint32_t textAlign = 0;
    Qt::FillRule fillRule = Qt::OddEvenFill;
    QPointF position;
    uint32_t mapMode = 1;
    QPointF windowOrigin, viewportOrigin;
    QSizeF windowExtent{1, 1}, viewportExtent{1, 1};
    QTransform world;
};

class Player {
  public:
    Player(QImage& image, QTransform deviceToImage, double pixelsPerMm)
        : image_(image), painter_(&image), deviceToImage_(deviceToImage), pixelsPerMm_(pixelsPerMm) {
        painter_.setRenderHint(QPainter::Antialiasing);
        painter_.setRenderHint(QPainter::SmoothPixmapTransform);
        state_.brush.color = Qt::white;
        state_.font.face = QStringLiteral("sans-serif");
    }

    // False at the end-of-file record.
    bool Play(const Record& r, uint32_t type);

  private:
    QTransform PageTransform() const;
    QTransform ToImage() const { return state_.world * PageTransform() * deviceToImage_; }
    QPen CurrentPen() const;
    QBrush CurrentBrush() const;
    bool Reasonable(const QPainterPath& path, const QTransform& t) const;
    void Draw(const QPainterPath& path, bool fill, bool stroke);
    std::vector<QPointF> Points(const Record& r, size_t countOffset, size_t pointsOffset, bool small) const;
    void PolyRecord(const Record& r, uint32_t type);
    void PolyPolyRecord(const Record& r, bool closed, bool small);
    void ArcRecord(const Record& r, uint32_t type);
    void TextRecord(const Record& r, bool wide);
    void Blit(const Record& r, QRectF target, int xSrc, int ySrc, int cxSrc, int cySrc, size_t offBmi,
              size_t cbBmi, size_t offBits, size_t cbBits, uint32_t rop);
    void Select(uint32_t index);
    QRectF RectAt(const Record& r, size_t offset) const {
        return QRectF(QPointF(r.I32(offset), r.I32(offset + 4)),
                      QPointF(r.I32(offset + 8), r.I32(offset + 12)))
            .normalized();
    }

    QImage& image_;
    QPainter painter_;
    QTransform deviceToImage_;
    double pixelsPerMm_;
    DeviceState state_;
    std::vector<DeviceState> saved_;
    std::unordered_map<uint32_t, GdiObject> objects_;
    std::optional<QPainterPath> path_;  // set between BeginPath and EndPath/drawing
    QPainterPath closedPath_;           // the path after EndPath
};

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
    if (b.style == 1) return Qt::NoBrush;
    if (b.style == 2) {
        static const Qt::BrushStyle kHatches[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                                  Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        return QBrush(b.color, b.hatch < 6 ? kHatches[b.hatch] : Qt::SolidPattern);
    }
    return QBrush(b.color);
}

bool Player::Reasonable(const QPainterPath& path, const QTransform& t) const {
    if (!t.isInvertible()) return false;
    QRectF box = t.mapRect(path.controlPointRect());
    const double limit = kCoordinateLimit;
    return std::isfinite(box.left()) && std::isfinite(box.right()) && std::isfinite(box.top()) &&
           std::isfinite(box.bottom()) && box.left() > -limit && box.right() < limit && box.top() > -limit &&
           box.bottom() < limit;
}

void Player::Draw(const QPainterPath& path, bool fill, bool stroke) {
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
    const bool small = type >= kPolyBezier16;
    const uint32_t base = small ? type - kPolyBezier16 + kPolyBezier : type;
    std::vector<QPointF> pts = Points(r, 24, 28, small);
    const bool bezier = base == kPolyBezier || base == kPolyBezierTo;
    const bool fromCurrent = base == kPolyBezierTo || base == kPolylineTo;
    if (fromCurrent) pts.insert(pts.begin(), state_.position);
    if (pts.size() < 2) return;
    QPainterPath path(pts[0]);
    if (bezier) {
        for (size_t i = 1; i + 2 < pts.size(); i += 3) path.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
    } else {
        for (size_t i = 1; i < pts.size(); ++i) path.lineTo(pts[i]);
    }
    if (base == kPolygon) path.closeSubpath();
    if (fromCurrent) state_.position = path.currentPosition();
    if (path_ && fromCurrent) {  // a figure in a path continues from the current position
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
    if (polygons == 0 || polygons > r.size() / 4 || !r.Has(32, size_t(polygons) * 4)) return;
    const size_t pointsAt = 32 + size_t(polygons) * 4;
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
    Draw(path, closed, true);
}

void Player::ArcRecord(const Record& r, uint32_t type) {
    QRectF box = RectAt(r, 8);
    if (box.width() <= 0 || box.height() <= 0) return;
    QPointF start(r.I32(24), r.I32(28)), end(r.I32(32), r.I32(36));
    QPointF c = box.center();
    // Angles as seen on the page (y down), counter-clockwise as GDI draws by default.
    auto angle = [&](QPointF p) {
        return std::atan2(-(p.y() - c.y()) / box.height(), (p.x() - c.x()) / box.width()) * 180.0 / M_PI;
    };
    double a0 = angle(start), sweep = angle(end) - a0;
    if (sweep <= 0) sweep += 360;
    QPainterPath path;
    if (type == kPie)
        path.moveTo(c);
    else
        path.arcMoveTo(box, a0);
    path.arcTo(box, a0, sweep);
    if (type != kArc) path.closeSubpath();
    Draw(path, type != kArc, true);
}

// Text: placed at the mapped reference point and drawn upright in device
// space, so flipped map modes (y up) still show readable text.
void Player::TextRecord(const Record& r, bool wide) {
    if (path_) return;
    const int32_t x = r.I32(36), y = r.I32(40);
    const uint32_t chars = r.U32(44), offString = r.U32(48);
    const size_t bytes = size_t(chars) * (wide ? 2 : 1);
    if (chars == 0 || chars > 100000 || !r.Has(offString, bytes)) return;
    QString text;
    if (wide) {
        std::vector<char16_t> units(chars);
        std::memcpy(units.data(), r.At(offString), bytes);
        text = QString::fromUtf16(units.data(), qsizetype(units.size()));
    } else {
        text = QString::fromLatin1(reinterpret_cast<const char*>(r.At(offString)), qsizetype(chars));
    }
    const QTransform t = ToImage();
    QPointF anchor = (state_.textAlign & 1) ? state_.position : QPointF(x, y);
    QPointF at = t.map(anchor);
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
    if (state_.textAlign & 1) state_.position = anchor + QPointF(width / std::max(scaleY, 1e-9), 0);
}

// Device-independent bitmap of the record drawn into `target` (logical units).
void Player::Blit(const Record& r, QRectF target, int xSrc, int ySrc, int cxSrc, int cySrc, size_t offBmi,
                  size_t cbBmi, size_t offBits, size_t cbBits, uint32_t rop) {
    if (cbBmi == 0) {  // no source: a pattern or plain fill
        QColor colour = rop == 0x00FF0062 ? Qt::white : rop == 0x00000042 ? Qt::black : state_.brush.color;
        if (rop != 0x00FF0062 && rop != 0x00000042 && state_.brush.style == 1) return;
        QPainterPath path;
        path.addRect(target);
        const Brush keep = state_.brush;
        const Pen keepPen = state_.pen;
        state_.brush = Brush{0, colour, 0};
        state_.pen.style = 5;
        Draw(path, true, false);
        state_.brush = keep;
        state_.pen = keepPen;
        return;
    }
    if (cbBmi < 40 || !r.Has(offBmi, cbBmi) || !r.Has(offBits, cbBits)) return;
    const uint32_t headerSize = r.U32(offBmi);
    const int32_t width = r.I32(offBmi + 4), rawHeight = r.I32(offBmi + 8);
    const uint16_t bits = r.U16(offBmi + 14);
    const uint32_t compression = r.U32(offBmi + 16);
    uint32_t colorsUsed = r.U32(offBmi + 32);
    if (headerSize < 40 || headerSize > cbBmi || width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN)
        return;
    const bool topDown = rawHeight < 0;
    const int32_t height = topDown ? -rawHeight : rawHeight;
    if (width > kMaxBitmapSide || height > kMaxBitmapSide || int64_t(width) * height > kMaxBitmapPixels)
        return;
    if (compression != 0 && compression != 3) return;  // run-length and embedded JPEG/PNG are skipped
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return;
    const size_t rowBytes = ((size_t(width) * bits + 31) / 32) * 4;
    if (rowBytes * size_t(height) > cbBits) return;
    // Colour table or bit-field masks follow the header.
    const size_t tableAt = offBmi + headerSize;
    std::vector<QRgb> table;
    if (bits <= 8) {
        if (colorsUsed == 0 || colorsUsed > (1u << bits)) colorsUsed = 1u << bits;
        if (!r.Has(tableAt, size_t(colorsUsed) * 4) || tableAt + size_t(colorsUsed) * 4 > offBmi + cbBmi)
            return;
        for (uint32_t i = 0; i < colorsUsed; ++i) {
            uint32_t q = r.U32(tableAt + i * 4);
            table.push_back(qRgb((q >> 16) & 0xFF, (q >> 8) & 0xFF, q & 0xFF));
        }
        table.resize(1u << bits, qRgb(0, 0, 0));
    }
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bits == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (compression == 3) {
        if (bits != 16 && bits != 32) return;
        size_t maskAt = headerSize == 40 ? tableAt : offBmi + 40;
        if (!r.Has(maskAt, 12)) return;
        for (int i = 0; i < 3; ++i) masks[i] = r.U32(maskAt + size_t(i) * 4);
    }
    auto channel = [](uint32_t value, uint32_t mask) -> int {
        if (mask == 0) return 0;
        int shift = std::countr_zero(mask);
        uint32_t v = (value & mask) >> shift, max = mask >> shift;
        return int(v * 255 / max);
    };
    QImage bitmap(width, height, QImage::Format_RGB32);
    if (bitmap.isNull()) return;
    const uint8_t* data = r.At(offBits);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = data + rowBytes * size_t(topDown ? y : height - 1 - y);
        QRgb* out = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
        for (int32_t x = 0; x < width; ++x) {
            switch (bits) {
                case 1:
                    out[x] = table[(row[x / 8] >> (7 - x % 8)) & 1];
                    break;
                case 4:
                    out[x] = table[(row[x / 2] >> ((x % 2) ? 0 : 4)) & 0xF];
                    break;
                case 8:
                    out[x] = table[row[x]];
                    break;
                case 24:
                    out[x] = qRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
                    break;
                default: {
                    uint32_t v = bits == 16
                                     ? uint32_t(row[x * 2] | (row[x * 2 + 1] << 8))
                                     : uint32_t(row[x * 4] | (row[x * 4 + 1] << 8) | (row[x * 4 + 2] << 16) |
                                                (uint32_t(row[x * 4 + 3]) << 24));
                    out[x] = qRgb(channel(v, masks[0]), channel(v, masks[1]), channel(v, masks[2]));
                }
            }
        }
    }
    QRect source = QRect(xSrc, ySrc, cxSrc, cySrc).normalized().intersected(bitmap.rect());
    if (source.isEmpty()) return;
    if (path_) return;
    const QTransform t = ToImage();
    QPainterPath outline;
    outline.addRect(target);
    if (!Reasonable(outline, t)) return;
    painter_.setTransform(t);
    painter_.drawImage(target, bitmap, source);
}

void Player::Select(uint32_t index) {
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
    auto found = objects_.find(index);
    if (found == objects_.end()) return;
    const GdiObject& o = found->second;
    if (o.kind == GdiObject::kPen) state_.pen = o.pen;
    if (o.kind == GdiObject::kBrush) state_.brush = o.brush;
    if (o.kind == GdiObject::kFont) state_.font = o.font;
}

bool Player::Play(const Record& r, uint32_t type) {
    DeviceState& s = state_;
    switch (type) {
        case kEof:
            return false;
        case kPolyBezier:
        case kPolygon:
        case kPolyline:
        case kPolyBezierTo:
        case kPolylineTo:
        case kPolyBezier16:
        case kPolygon16:
        case kPolyline16:
        case kPolyBezierTo16:
        case kPolylineTo16:
            PolyRecord(r, type);
            break;
        case kPolyPolyline:
            PolyPolyRecord(r, false, false);
            break;
        case kPolyPolygon:
            PolyPolyRecord(r, true, false);
            break;
        case kPolyPolyline16:
            PolyPolyRecord(r, false, true);
            break;
        case kPolyPolygon16:
            PolyPolyRecord(r, true, true);
            break;
        case kSetWindowExtEx:
            s.windowExtent = QSizeF(r.I32(8), r.I32(12));
            break;
        case kSetWindowOrgEx:
            s.windowOrigin = QPointF(r.I32(8), r.I32(12));
            break;
        case kSetViewportExtEx:
            s.viewportExtent = QSizeF(r.I32(8), r.I32(12));
            break;
        case kSetViewportOrgEx:
            s.viewportOrigin = QPointF(r.I32(8), r.I32(12));
            break;
        case kSetMapMode:
            s.mapMode = r.U32(8);
            break;
        case kSetBkMode:
            s.opaqueBackground = r.U32(8) == 2;
            break;
        case kSetPolyFillMode:
            s.fillRule = r.U32(8) == 2 ? Qt::WindingFill : Qt::OddEvenFill;
            break;
        case kSetTextAlign:
            s.textAlign = r.U32(8);
            break;
        case kSetTextColor:
            s.textColor = ColorRef(r.U32(8));
            break;
        case kSetBkColor:
            s.backColor = ColorRef(r.U32(8));
            break;
        case kMoveToEx:
            s.position = QPointF(r.I32(8), r.I32(12));
            if (path_) path_->moveTo(s.position);
            break;
        case kLineTo: {
            QPointF to(r.I32(8), r.I32(12));
            if (path_) {
                if (path_->elementCount() == 0) path_->moveTo(s.position);
                path_->lineTo(to);
            } else {
                QPainterPath line(s.position);
                line.lineTo(to);
                Draw(line, false, true);
            }
            s.position = to;
            break;
        }
        case kSaveDc:
            if (saved_.size() < kMaxSavedStates) saved_.push_back(s);
            break;
        case kRestoreDc: {
            int32_t which = r.I32(8);
            // Negative: relative to the newest saved state (-1 = newest).
            if (which < 0 && size_t(-int64_t(which)) <= saved_.size()) {
                saved_.resize(saved_.size() - size_t(-int64_t(which)) + 1);
                state_ = saved_.back();
                saved_.pop_back();
            }
            break;
        }
        case kSetWorldTransform:
            s.world = QTransform(r.F32(8), r.F32(12), r.F32(16), r.F32(20), r.F32(24), r.F32(28));
            break;
        case kModifyWorldTransform: {
            QTransform x(r.F32(8), r.F32(12), r.F32(16), r.F32(20), r.F32(24), r.F32(28));
            switch (r.U32(32)) {
                case 1:
                    s.world = QTransform();
                    break;
                case 2:
                    s.world = x * s.world;
                    break;
                case 3:
                    s.world = s.world * x;
                    break;
                case 4:
                    s.world = x;
                    break;
                default:
                    break;
            }
            break;
        }
        case kSelectObject:
            Select(r.U32(8));
            break;
        case kCreatePen:
        case kExtCreatePen: {
            uint32_t index = r.U32(8);
            if (objects_.size() >= kMaxObjects && !objects_.count(index)) break;
            GdiObject o;
            o.kind = GdiObject::kPen;
            if (type == kCreatePen)
                o.pen = Pen{r.U32(12), double(r.I32(16)), ColorRef(r.U32(24))};
            else
                o.pen = Pen{r.U32(28), double(r.U32(32)), ColorRef(r.U32(40))};
            if (r.U32(type == kCreatePen ? 12 : 28) & 0xF0000)  // geometric pen width is kept as is
                o.pen.style &= 0xFF;
            o.pen.width = std::clamp(o.pen.width, 0.0, 1e7);
            objects_[index] = o;
            break;
        }
        case kCreateBrushIndirect: {
            uint32_t index = r.U32(8);
            if (objects_.size() >= kMaxObjects && !objects_.count(index)) break;
            GdiObject o;
            o.kind = GdiObject::kBrush;
            o.brush = Brush{r.U32(12), ColorRef(r.U32(16)), r.U32(20)};
            objects_[index] = o;
            break;
        }
        case kExtCreateFontIndirectW: {
            uint32_t index = r.U32(8);
            if (objects_.size() >= kMaxObjects && !objects_.count(index)) break;
            GdiObject o;
            o.kind = GdiObject::kFont;
            o.font.height = r.I32(12);
            o.font.escapement = r.I32(20);
            o.font.weight = r.I32(28);
            o.font.italic = r.U8(32) != 0;
            o.font.underline = r.U8(33) != 0;
            o.font.strikeOut = r.U8(34) != 0;
            char16_t face[32] = {};
            size_t n = 0;
            while (n < 32 && r.Has(40 + n * 2, 2) && r.U16(40 + n * 2) != 0) {
                face[n] = char16_t(r.U16(40 + n * 2));
                ++n;
            }
            o.font.face = n > 0 ? QString::fromUtf16(face, qsizetype(n)) : QStringLiteral("sans-serif");
            objects_[index] = o;
            break;
        }
        case kDeleteObject:
            objects_.erase(r.U32(8));
            break;
        case kEllipse: {
            QPainterPath path;
            path.addEllipse(RectAt(r, 8));
            Draw(path, true, true);
            break;
        }
        case kRectangle: {
            QPainterPath path;
            path.addRect(RectAt(r, 8));
            Draw(path, true, true);
            break;
        }
        case kRoundRect: {
            QPainterPath path;
            path.addRoundedRect(RectAt(r, 8), r.I32(24) / 2.0, r.I32(28) / 2.0);
            Draw(path, true, true);
            break;
        }
        case kArc:
        case kChord:
        case kPie:
            ArcRecord(r, type);
            break;
        case kBeginPath:
            path_ = QPainterPath();
            break;
        case kEndPath:
            if (path_) closedPath_ = *path_;
            path_.reset();
            break;
        case kCloseFigure:
            if (path_) path_->closeSubpath();
            break;
        case kAbortPath:
            path_.reset();
            closedPath_ = QPainterPath();
            break;
        case kFillPath:
        case kStrokeAndFillPath:
        case kStrokePath:
            if (!path_) {
                Draw(closedPath_, type != kStrokePath, type != kFillPath);
                closedPath_ = QPainterPath();
            }
            break;
        case kBitBlt:
        case kStretchBlt: {
            QRectF target(r.I32(24), r.I32(28), r.I32(32), r.I32(36));
            int cx = type == kStretchBlt ? r.I32(100) : r.I32(32);
            int cy = type == kStretchBlt ? r.I32(104) : r.I32(36);
            Blit(r, target, r.I32(44), r.I32(48), cx, cy, r.U32(84), r.U32(88), r.U32(92), r.U32(96),
                 r.U32(40));
            break;
        }
        case kStretchDiBits: {
            QRectF target(r.I32(24), r.I32(28), r.I32(72), r.I32(76));
            Blit(r, target, r.I32(32), r.I32(36), r.I32(40), r.I32(44), r.U32(48), r.U32(52), r.U32(56),
                 r.U32(60), r.U32(68));
            break;
        }
        case kSetDiBitsToDevice: {
            // Drawn as a whole bitmap at its size; bands (start scan) are taken as given.
            QRectF target(r.I32(24), r.I32(28), r.I32(40), r.I32(44));
            Blit(r, target, r.I32(32), r.I32(36), r.I32(40), r.I32(44), r.U32(48), r.U32(52), r.U32(56),
                 r.U32(60), 0x00CC0020);
            break;
        }
        case kExtTextOutW:
            TextRecord(r, true);
            break;
        case kExtTextOutA:
            TextRecord(r, false);
            break;
        default:
            break;  // everything else is skipped
    }
    return true;
}

}  // namespace

bool LooksLikeEmf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    uint8_t head[44] = {};
    if (in.read(reinterpret_cast<char*>(head), sizeof head)) {
        Record r(head, sizeof head);
        return r.U32(0) == kHeader && r.U32(40) == kEmfSignature;
    }
    return path.size() >= 4 && QString::fromStdString(path.substr(path.size() - 4)).toLower() == ".emf";
}

bool RenderEmf(const std::vector<uint8_t>& file, QImage& out, std::string& error) {
    if (file.size() < 88) {
        error = "Not an EMF file";
        return false;
    }
    Record header(file.data(), file.size());
    const uint32_t headerSize = header.U32(4);
    if (header.U32(0) != kHeader || header.U32(40) != kEmfSignature || headerSize < 88 ||
        headerSize > file.size()) {
        error = "Not an EMF file";
        return false;
    }
    // The picture's frame (0.01 mm) in device pixels of the reference device.
    const double deviceW = header.I32(72), deviceH = header.I32(76);
    const double mmW = header.I32(80), mmH = header.I32(84);
    QRectF frame(QPointF(header.I32(24), header.I32(28)), QPointF(header.I32(32), header.I32(36)));
    QRectF area;
    double pixelsPerMm = 96 / 25.4;
    if (deviceW > 0 && deviceH > 0 && mmW > 0 && mmH > 0) {
        pixelsPerMm = deviceW / mmW;
        const double sx = deviceW / (mmW * 100), sy = deviceH / (mmH * 100);
        area = QRectF(frame.left() * sx, frame.top() * sy, frame.width() * sx, frame.height() * sy);
    }
    if (!(area.width() >= 1 && area.height() >= 1)) {  // fall back to the bounds (inclusive)
        area = QRectF(QPointF(header.I32(8), header.I32(12)),
                      QPointF(header.I32(16) + 1.0, header.I32(20) + 1.0));
    }
    if (!(area.width() >= 1 && area.height() >= 1) || !std::isfinite(area.width()) ||
        !std::isfinite(area.height())) {
        error = "EMF file has no picture size";
        return false;
    }
    double scale = 1.0;
    const double pixels = area.width() * area.height();
    if (pixels > double(kMaxEmfPixels)) scale = std::sqrt(double(kMaxEmfPixels) / pixels);
    scale = std::min(scale, double(kMaxEmfSide) / std::max(area.width(), area.height()));
    const int width = std::max(1, int(std::lround(area.width() * scale)));
    const int height = std::max(1, int(std::lround(area.height() * scale)));
    out = QImage(width, height, QImage::Format_RGB32);
    if (out.isNull()) {
        error = "Out of memory";
        return false;
    }
    out.fill(Qt::white);
    QTransform deviceToImage;
    deviceToImage.scale(scale, scale);
    deviceToImage.translate(-area.left(), -area.top());
    Player player(out, deviceToImage, pixelsPerMm);
    size_t at = 0;
    while (at + 8 <= file.size()) {
        const uint32_t type = header.U32(at), size = header.U32(at + 4);
        if (size < 8 || size % 4 != 0 || size > file.size() - at) break;  // damaged: stop with what is drawn
        if (!player.Play(Record(file.data() + at, size), type)) break;
        at += size;
    }
    return true;
}

bool RenderEmfToRaster(const std::vector<uint8_t>& file, Raster& out, std::string& error) {
    QImage image;
    if (!RenderEmf(file, image, error)) return false;
    out = Raster{};
    out.width = image.width();
    out.height = image.height();
    out.channels = 3;
    out.pixels.resize(out.rowBytes() * size_t(out.height));
    for (int y = 0; y < out.height; ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uint8_t* o = out.row(y);
        for (int x = 0; x < out.width; ++x, o += 3) {
            o[0] = uint8_t(qRed(in[x]));
            o[1] = uint8_t(qGreen(in[x]));
            o[2] = uint8_t(qBlue(in[x]));
        }
    }
    return true;
}

}  // namespace picdesk
