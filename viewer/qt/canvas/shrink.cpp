#include "shrink.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace folio::view {

namespace {

// The source span of one target pixel along an axis: whole source pixels
// [first, last] with the weights of the first and last (the others weigh 1),
// in units where one target pixel covers `scale` source pixels.
struct Span {
    int first = 0, last = 0;
    float firstWeight = 1, lastWeight = 1;
};

std::vector<Span> Spans(int source, int target) {
    std::vector<Span> spans(static_cast<size_t>(target));
    const double scale = double(source) / double(target);
    for (int i = 0; i < target; ++i) {
        const double from = i * scale, to = std::min<double>((i + 1) * scale, source);
        Span& s = spans[size_t(i)];
        s.first = int(from);
        s.last = std::max(s.first, int(std::ceil(to)) - 1);
        if (s.first == s.last) {
            s.firstWeight = s.lastWeight = float(to - from);
        } else {
            s.firstWeight = float((s.first + 1) - from);
            s.lastWeight = float(to - s.last);
        }
    }
    return spans;
}

// One source row as blue, green, red bytes.
void RowAsBgr(const QImage& source, int y, std::vector<uint8_t>& bgr, const std::vector<QRgb>& table) {
    const uchar* line = source.constScanLine(y);
    const int width = source.width();
    switch (source.format()) {
        case QImage::Format_BGR888:
            std::copy(line, line + size_t(width) * 3, bgr.begin());
            return;
        case QImage::Format_Indexed8:
            for (int x = 0; x < width; ++x) {
                const QRgb c = line[x] < table.size() ? table[line[x]] : 0;
                bgr[size_t(x) * 3] = uint8_t(qBlue(c)), bgr[size_t(x) * 3 + 1] = uint8_t(qGreen(c));
                bgr[size_t(x) * 3 + 2] = uint8_t(qRed(c));
            }
            return;
        default:  // Format_Mono
            for (int x = 0; x < width; ++x) {
                const QRgb c = table[(line[x >> 3] >> (7 - (x & 7))) & 1];
                bgr[size_t(x) * 3] = uint8_t(qBlue(c)), bgr[size_t(x) * 3 + 1] = uint8_t(qGreen(c));
                bgr[size_t(x) * 3 + 2] = uint8_t(qRed(c));
            }
            return;
    }
}

}  // namespace

QImage ShrinkSmoothly(const QImage& source, QSize target) {
    const QImage::Format format = source.format();
    const bool handled = format == QImage::Format_BGR888 || format == QImage::Format_Indexed8 ||
                         (format == QImage::Format_Mono && source.colorCount() == 2);
    if (target.isEmpty() || source.isNull()) return {};
    if (!handled || target.width() > source.width() || target.height() > source.height())
        return source.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB32);

    const int width = target.width(), height = target.height();
    QImage result(target, QImage::Format_RGB32);
    if (result.isNull()) return {};
    const std::vector<Span> columns = Spans(source.width(), width);
    const std::vector<Span> rows = Spans(source.height(), height);
    const float area = float(source.width()) / float(width) * float(source.height()) / float(height);
    const QList<QRgb> colours = source.colorTable();
    const std::vector<QRgb> table(colours.begin(), colours.end());
    std::vector<uint8_t> bgr(size_t(source.width()) * 3);
    std::vector<float> narrowed(size_t(width) * 3), sum(size_t(width) * 3);

    for (int ty = 0; ty < height; ++ty) {
        const Span& rowSpan = rows[size_t(ty)];
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (int y = rowSpan.first; y <= rowSpan.last; ++y) {
            const float rowWeight = y == rowSpan.first  ? rowSpan.firstWeight
                                    : y == rowSpan.last ? rowSpan.lastWeight
                                                        : 1.0f;
            if (rowWeight <= 0) continue;
            RowAsBgr(source, y, bgr, table);
            // Narrow the row to the target's width, then add it with its weight.
            for (int tx = 0; tx < width; ++tx) {
                const Span& s = columns[size_t(tx)];
                float b = 0, g = 0, r = 0;
                for (int x = s.first; x <= s.last; ++x) {
                    const float w = x == s.first ? s.firstWeight : x == s.last ? s.lastWeight : 1.0f;
                    const uint8_t* p = &bgr[size_t(x) * 3];
                    b += w * p[0], g += w * p[1], r += w * p[2];
                }
                narrowed[size_t(tx) * 3] = b, narrowed[size_t(tx) * 3 + 1] = g,
                                      narrowed[size_t(tx) * 3 + 2] = r;
            }
            for (size_t i = 0; i < sum.size(); ++i) sum[i] += rowWeight * narrowed[i];
        }
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(ty));
        auto channel = [&](float v) { return std::clamp(int(v / area + 0.5f), 0, 255); };
        for (int tx = 0; tx < width; ++tx)
            out[tx] = qRgb(channel(sum[size_t(tx) * 3 + 2]), channel(sum[size_t(tx) * 3 + 1]),
                           channel(sum[size_t(tx) * 3]));
    }
    return result;
}

}  // namespace folio::view
