// EMF records: the record types the player knows, its limits, and Record, a
// bounded view of one record: every read checks the offset against the
// record's own size, so a short or lying record reads as absent, never past
// the buffer.
#pragma once

#include <QColor>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace picdesk::emf {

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

inline QColor ColorRef(uint32_t value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

}  // namespace picdesk::emf
