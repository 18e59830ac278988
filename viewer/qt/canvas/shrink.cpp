#include "shrink.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace folio::view {

namespace {

// Weights are fixed point with this many fractional bits.
constexpr int kWeightBits = 8;
constexpr uint32_t kOne = 1u << kWeightBits;

// The source pixels one target pixel covers along an axis, [first, first +
// weights.size()), each with the part of it that is covered (the edges
// fractionally).
struct Span {
    int first = 0;
    std::vector<uint32_t> weights;
};

std::vector<Span> Spans(int source, int target) {
    std::vector<Span> spans(static_cast<size_t>(target));
    const double scale = double(source) / double(target);
    for (int i = 0; i < target; ++i) {
        const double from = i * scale, to = std::min<double>((i + 1) * scale, source);
        Span& s = spans[size_t(i)];
        s.first = int(from);
        const int last = std::max(s.first, int(std::ceil(to)) - 1);
        for (int x = s.first; x <= last; ++x) {
            const double covered = std::min<double>(x + 1, to) - std::max<double>(x, from);
            s.weights.push_back(uint32_t(std::lround(covered * kOne)));
        }
    }
    return spans;
}

// Runs work(from, to) over the rows [0, rows): a large picture's upper half
// on a thread of its own while this thread does the lower half (rows are
// independent), so a page is shrunk on two cores.
void InHalves(int rows, const std::function<void(int, int)>& work) {
    if (rows < 256) {
        work(0, rows);
        return;
    }
    std::thread upper(work, 0, rows / 2);
    work(rows / 2, rows);
    upper.join();
}

// One source row as blue, green, red bytes.
const uint8_t* RowAsBgr(const QImage& source, int y, std::vector<uint8_t>& bgr,
                        const std::vector<QRgb>& table) {
    const uchar* line = source.constScanLine(y);
    if (source.format() == QImage::Format_BGR888) return line;
    const int width = source.width();
    const bool mono = source.format() == QImage::Format_Mono;
    for (int x = 0; x < width; ++x) {
        const unsigned index = mono ? (line[x >> 3] >> (7 - (x & 7))) & 1 : line[x];
        const QRgb c = index < table.size() ? table[index] : 0;
        uint8_t* p = &bgr[size_t(x) * 3];
        p[0] = uint8_t(qBlue(c)), p[1] = uint8_t(qGreen(c)), p[2] = uint8_t(qRed(c));
    }
    return bgr.data();
}

// Halves a picture (2 x 2 averages) into 24-bit rows: the cheap first steps
// of a large shrink; each target pixel then covers fewer source pixels.
QImage Halved(const QImage& source, const std::vector<QRgb>& table) {
    const int width = source.width() / 2, height = source.height() / 2;
    QImage half(width, height, QImage::Format_BGR888);
    if (half.isNull()) return {};
    InHalves(height, [&](int from, int to) {
        std::vector<uint8_t> upper(size_t(source.width()) * 3), lower(upper.size());
        std::vector<uint16_t> pairs(size_t(width) * 6);
        for (int y = from; y < to; ++y) {
            const uint8_t* a = RowAsBgr(source, 2 * y, upper, table);
            const uint8_t* b = RowAsBgr(source, 2 * y + 1, lower, table);
            // The two rows added (a straight loop the compiler vectorises), then pixel pairs.
            for (size_t i = 0; i < pairs.size(); ++i) pairs[i] = uint16_t(a[i] + b[i]);
            uint8_t* out = half.scanLine(y);
            for (size_t i = 0, o = 0; o < size_t(width) * 3; i += 6, o += 3) {
                out[o] = uint8_t((pairs[i] + pairs[i + 3] + 2) >> 2);
                out[o + 1] = uint8_t((pairs[i + 1] + pairs[i + 4] + 2) >> 2);
                out[o + 2] = uint8_t((pairs[i + 2] + pairs[i + 5] + 2) >> 2);
            }
        }
    });
    return half;
}

// Exact-coverage averaging of a 24-bit picture, one source row at a time.
QImage Averaged(const QImage& source, QSize target, const std::vector<QRgb>& table) {
    const int width = target.width(), height = target.height();
    QImage result(target, QImage::Format_RGB32);
    if (result.isNull()) return {};
    const std::vector<Span> columns = Spans(source.width(), width);
    const std::vector<Span> rows = Spans(source.height(), height);
    InHalves(height, [&](int from, int to) {
        std::vector<uint8_t> bgr(size_t(source.width()) * 3);
        std::vector<uint32_t> narrowed(size_t(width) * 3);
        std::vector<uint64_t> sum(size_t(width) * 3);
        for (int ty = from; ty < to; ++ty) {
            const Span& rowSpan = rows[size_t(ty)];
            std::fill(sum.begin(), sum.end(), 0);
            uint64_t total = 0;
            for (size_t r = 0; r < rowSpan.weights.size(); ++r) {
                const uint32_t rowWeight = rowSpan.weights[r];
                if (rowWeight == 0) continue;
                const uint8_t* line = RowAsBgr(source, rowSpan.first + int(r), bgr, table);
                for (int tx = 0; tx < width; ++tx) {
                    const Span& s = columns[size_t(tx)];
                    const uint8_t* p = line + size_t(s.first) * 3;
                    uint32_t b = 0, g = 0, red = 0;
                    for (uint32_t w : s.weights) {
                        b += w * p[0], g += w * p[1], red += w * p[2];
                        p += 3;
                    }
                    narrowed[size_t(tx) * 3] = b, narrowed[size_t(tx) * 3 + 1] = g,
                                          narrowed[size_t(tx) * 3 + 2] = red;
                }
                for (size_t i = 0; i < sum.size(); ++i) sum[i] += uint64_t(rowWeight) * narrowed[i];
                total += rowWeight;
            }
            auto* out = reinterpret_cast<QRgb*>(result.scanLine(ty));
            for (int tx = 0; tx < width; ++tx) {
                uint64_t area = 0;
                for (uint32_t w : columns[size_t(tx)].weights) area += w;
                area *= total;
                auto channel = [&](uint64_t v) {
                    return int(std::min<uint64_t>((v + area / 2) / std::max<uint64_t>(area, 1), 255));
                };
                out[tx] = qRgb(channel(sum[size_t(tx) * 3 + 2]), channel(sum[size_t(tx) * 3 + 1]),
                               channel(sum[size_t(tx) * 3]));
            }
        }
    });
    return result;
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
    const QList<QRgb> colours = source.colorTable();
    const std::vector<QRgb> table(colours.begin(), colours.end());
    // Halving first while the target stays at most half the size on both sides.
    QImage picture = source;
    while (target.width() * 2 <= picture.width() && target.height() * 2 <= picture.height()) {
        QImage half = Halved(picture, table);
        if (half.isNull()) break;
        picture = std::move(half);
    }
    return Averaged(picture, target, table);
}

}  // namespace folio::view
