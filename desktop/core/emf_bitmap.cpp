// EMF bitmap records: device-independent bitmaps drawn into a rectangle.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "emf_player.hpp"

namespace picdesk::emf {

// Device-independent bitmap of the record drawn into `target` (logical units).
void Player::Blit(const Record& r, QRectF target, int xSrc, int ySrc, int cxSrc, int cySrc, size_t offBmi,
                  size_t cbBmi, size_t offBits, size_t cbBits, uint32_t rop) {
    // With no bitmap header the target is filled. The two rop values tested give white or black
    // outright. Any other rop fills with the current brush colour, and nothing is drawn when that
    // brush has style 1.
    if (cbBmi == 0) {  // no source: a pattern or plain fill
        QColor colour = rop == 0x00FF0062 ? Qt::white : rop == 0x00000042 ? Qt::black : state_.brush.color;
        if (rop != 0x00FF0062 && rop != 0x00000042 && state_.brush.style == 1) return;
        QPainterPath path;
        path.addRect(target);
        // The brush and pen are swapped only for this one Draw and then restored, so the fill
        // leaves the state that later records see as it was.
        const Brush keep = state_.brush;
        const Pen keepPen = state_.pen;
        state_.brush = Brush{0, colour, 0};
        state_.pen.style = 5;
        Draw(path, true, false);
        state_.brush = keep;
        state_.pen = keepPen;
        return;
    }
    // A header shorter than the 40 bytes of fields read below, or a header or pixel block outside
    // the record, drops the record without drawing.
    if (cbBmi < 40 || !r.Has(offBmi, cbBmi) || !r.Has(offBits, cbBits)) return;
    const uint32_t headerSize = r.U32(offBmi);
    const int32_t width = r.I32(offBmi + 4), rawHeight = r.I32(offBmi + 8);
    const uint16_t bits = r.U16(offBmi + 14);
    const uint32_t compression = r.U32(offBmi + 16);
    uint32_t colorsUsed = r.U32(offBmi + 32);
    // INT32_MIN is refused because negating it for a top-down height would overflow.
    if (headerSize < 40 || headerSize > cbBmi || width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN)
        return;
    // A negative height means rows are stored top row first. Otherwise the stored order is
    // reversed, so output row y reads stored row height - 1 - y.
    const bool topDown = rawHeight < 0;
    const int32_t height = topDown ? -rawHeight : rawHeight;
    if (width > kMaxBitmapSide || height > kMaxBitmapSide || int64_t(width) * height > kMaxBitmapPixels)
        return;
    if (compression != 0 && compression != 3) return;  // run-length and embedded JPEG/PNG are skipped
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return;
    // Each stored row is padded to a multiple of 4 bytes: width 3 at 24 bits gives (72 + 31) / 32
    // * 4 = 12 bytes, which is 9 of pixels and 3 of padding.
    const size_t rowBytes = ((size_t(width) * bits + 31) / 32) * 4;
    // Every row must lie inside the pixel block, so the reads below never pass cbBits.
    if (rowBytes * size_t(height) > cbBits) return;
    // Colour table or bit-field masks follow the header.
    const size_t tableAt = offBmi + headerSize;
    std::vector<QRgb> table;
    if (bits <= 8) {
        // A count of zero, or one above 2^bits, means a full table: 2 entries at 1 bit, 256 at 8.
        if (colorsUsed == 0 || colorsUsed > (1u << bits)) colorsUsed = 1u << bits;
        if (!r.Has(tableAt, size_t(colorsUsed) * 4) || tableAt + size_t(colorsUsed) * 4 > offBmi + cbBmi)
            return;
        for (uint32_t i = 0; i < colorsUsed; ++i) {
            uint32_t q = r.U32(tableAt + i * 4);
            // Each table entry's low byte is blue, then green, then red.
            table.push_back(qRgb((q >> 16) & 0xFF, (q >> 8) & 0xFF, q & 0xFF));
        }
        // Padding the table with black gives every index a pixel can hold (0 to 2^bits - 1) an
        // entry, even when the file lists fewer colours.
        table.resize(1u << bits, qRgb(0, 0, 0));
    }
    // These masks are the defaults when compression is 0: 5 bits per channel at 16 bits, 8 bits at
    // 32. Compression 3 reads its own masks instead.
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bits == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (compression == 3) {
        if (bits != 16 && bits != 32) return;
        // With a 40-byte header, the three masks follow the header where a colour table would be.
        // A larger header holds them at its offset 40.
        size_t maskAt = headerSize == 40 ? tableAt : offBmi + 40;
        if (!r.Has(maskAt, 12)) return;
        for (int i = 0; i < 3; ++i) masks[i] = r.U32(maskAt + size_t(i) * 4);
    }
    // Each masked field is scaled to 0..255. Mask 0x7C00 shifts by 10 with a maximum of 31, so a
    // field of 31 gives 255 and a field of 16 gives 131.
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
                    // The highest bit of each byte is the leftmost pixel.
                    out[x] = table[(row[x / 8] >> (7 - x % 8)) & 1];
                    break;
                case 4:
                    // The high nibble is the left pixel of each pair.
                    out[x] = table[(row[x / 2] >> ((x % 2) ? 0 : 4)) & 0xF];
                    break;
                case 8:
                    out[x] = table[row[x]];
                    break;
                case 24:
                    out[x] = qRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
                    break;
                default: {
                    // Pixel words are little-endian.
                    uint32_t v = bits == 16
                                     ? uint32_t(row[x * 2] | (row[x * 2 + 1] << 8))
                                     : uint32_t(row[x * 4] | (row[x * 4 + 1] << 8) | (row[x * 4 + 2] << 16) |
                                                (uint32_t(row[x * 4 + 3]) << 24));
                    out[x] = qRgb(channel(v, masks[0]), channel(v, masks[1]), channel(v, masks[2]));
                }
            }
        }
    }
    // Normalizing flips a negative source size. Clipping to the bitmap lets a partly outside
    // source still draw its inside part.
    QRect source = QRect(xSrc, ySrc, cxSrc, cySrc).normalized().intersected(bitmap.rect());
    if (source.isEmpty()) return;
    // While a path is being recorded, bitmaps are not drawn.
    if (path_) return;
    const QTransform t = ToImage();
    QPainterPath outline;
    outline.addRect(target);
    // The target outline is checked with Reasonable under the image transform before the painter
    // is touched, and a refused outline draws nothing.
    if (!Reasonable(outline, t)) return;
    painter_.setTransform(t);
    painter_.drawImage(target, bitmap, source);
}

}  // namespace picdesk::emf
