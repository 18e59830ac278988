// The EMF record dispatch: one case per record type the player draws.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "emf_player.hpp"

namespace picdesk::emf {

// Returns false only for the end-of-file record and true for every other type, whether drawn or
// skipped. State changes go to state_ through s.
bool Player::Play(const Record& r, uint32_t type) {
    DeviceState& s = state_;
    switch (type) {
        case kEof:
            return false;
        // All ten single-figure types share PolyRecord, which gets the type to tell them apart.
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
        // PolyPolyRecord's flags are closed polygons versus polylines, then 16-bit versus 32-bit
        // points.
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
        // Extents and origins are stored as read, with x at offset 8 and y at 12. Nothing is
        // checked, so a zero extent is kept too.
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
            // Only mode 2 makes the background opaque; any other value leaves it transparent.
            s.opaqueBackground = r.U32(8) == 2;
            break;
        case kSetPolyFillMode:
            // Only mode 2 selects winding fill; every other value fills odd-even.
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
            // The position moves outside a path too; inside one, a new subpath also starts there.
            if (path_) path_->moveTo(s.position);
            break;
        case kLineTo: {
            QPointF to(r.I32(8), r.I32(12));
            if (path_) {
                // An empty path first gets a move to the current position, so the line starts
                // where the position is.
                if (path_->elementCount() == 0) path_->moveTo(s.position);
                path_->lineTo(to);
            } else {
                // Outside a path, the line is stroked at once and never filled.
                QPainterPath line(s.position);
                line.lineTo(to);
                Draw(line, false, true);
            }
            s.position = to;
            break;
        }
        case kSaveDc:
            // Saves beyond kMaxSavedStates are dropped, so a later restore may return to an older
            // state than the file expects.
            if (saved_.size() < kMaxSavedStates) saved_.push_back(s);
            break;
        case kRestoreDc: {
            // Only negative indices are handled; zero or positive does nothing. With 3 saved
            // states, -1 keeps all 3, restores the newest and leaves 2; -2 cuts to 2, restores the
            // second and leaves 1.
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
            // The six floats at 8 to 28 go to QTransform in its m11, m12, m21, m22, dx, dy order.
            s.world = QTransform(r.F32(8), r.F32(12), r.F32(16), r.F32(20), r.F32(24), r.F32(28));
            break;
        case kModifyWorldTransform: {
            QTransform x(r.F32(8), r.F32(12), r.F32(16), r.F32(20), r.F32(24), r.F32(28));
            // Mode 1 resets to identity, mode 2 applies x before the current world, mode 3 applies
            // it after, and mode 4 replaces the world. Other modes are ignored.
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
            // A new index is refused once objects_ holds kMaxObjects, but an existing index can
            // still be replaced.
            if (objects_.size() >= kMaxObjects && !objects_.count(index)) break;
            GdiObject o;
            o.kind = GdiObject::kPen;
            // The two pen records keep style, width and colour at different offsets: 12, 16 and 24
            // for CreatePen, and 28, 32 and 40 for ExtCreatePen.
            if (type == kCreatePen)
                o.pen = Pen{r.U32(12), double(r.I32(16)), ColorRef(r.U32(24))};
            else
                o.pen = Pen{r.U32(28), double(r.U32(32)), ColorRef(r.U32(40))};
            if (r.U32(type == kCreatePen ? 12 : 28) & 0xF0000)  // geometric pen width is kept as is
                o.pen.style &= 0xFF;
            // Clamping keeps a negative or huge width from reaching drawing.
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
            // The face is read as up to 32 UTF-16 units from offset 40, stopping at a zero unit or
            // the end of the record. An empty face becomes sans-serif.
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
            // The corner size at 24 and 28 is halved into the radii QPainterPath takes.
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
            // While path_ is set, MoveTo, LineTo and CloseFigure go into it, and Blit draws
            // nothing.
            path_ = QPainterPath();
            break;
        case kEndPath:
            // The recorded path waits in closedPath_ for a fill or stroke record. An EndPath
            // without BeginPath leaves closedPath_ as it was.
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
            // Fill and stroke records are ignored while a path is still open. Otherwise the closed
            // path is drawn once and cleared, so a second such record draws an empty path.
            if (!path_) {
                Draw(closedPath_, type != kStrokePath, type != kFillPath);
                closedPath_ = QPainterPath();
            }
            break;
        case kBitBlt:
        case kStretchBlt: {
            // Both blits take the destination at 24 to 36. Only StretchBlt has its own source
            // size, at 100 and 104; BitBlt copies the destination size.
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
            // The source size is the destination size at 40 and 44, so there is no scaling. The
            // fixed rop matters only when the record carries no bitmap header, where Blit fills
            // instead.
            Blit(r, target, r.I32(32), r.I32(36), r.I32(40), r.I32(44), r.U32(48), r.U32(52), r.U32(56),
                 r.U32(60), 0x00CC0020);
            break;
        }
        case kExtTextOutW:
            // The flag is true for the wide-character text record and false for the single-byte
            // one.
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

}  // namespace picdesk::emf
