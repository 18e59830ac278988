// Stretching a picture to a new size, one axis after the other. Each target
// sample is a weighted sum of source samples; the weights of an axis are
// worked out once and reused for every row or column.
#include <algorithm>
#include <cmath>
#include <memory>

#include "imagekit/image.hpp"
#include "raster.hpp"

namespace picdesk {
namespace {

// The source samples one target sample draws from, with their weights
// (summing to 1 in fixed point, kOne).
struct Contribution {
    int first = 0;
    std::vector<int32_t> weights;
};

constexpr int kShift = 14;
constexpr int32_t kOne = 1 << kShift;

std::vector<Contribution> AxisWeights(int sourceSize, int targetSize) {
    std::vector<Contribution> result(targetSize);
    const double scale = double(sourceSize) / double(targetSize);
    for (int t = 0; t < targetSize; ++t) {
        std::vector<double> w;
        int first = 0;
        if (scale >= 1.0) {
            // Shrink: the target pixel covers [t*scale, (t+1)*scale) of the source.
            double from = t * scale, to = std::min(double(sourceSize), (t + 1) * scale);
            first = int(std::floor(from));
            int last = std::min(sourceSize - 1, int(std::ceil(to)) - 1);
            for (int s = first; s <= last; ++s)
                w.push_back(std::min(to, double(s + 1)) - std::max(from, double(s)));
        } else {
            // Enlarge: linear interpolation between the two nearest source centres.
            double centre = (t + 0.5) * scale - 0.5;
            first = std::clamp(int(std::floor(centre)), 0, sourceSize - 1);
            int second = std::min(first + 1, sourceSize - 1);
            double frac = std::clamp(centre - first, 0.0, 1.0);
            if (second == first) {
                w.push_back(1.0);
            } else {
                w.push_back(1.0 - frac);
                w.push_back(frac);
            }
        }
        double sum = 0;
        for (double v : w) sum += v;
        Contribution& c = result[t];
        c.first = first;
        int32_t total = 0;
        for (double v : w) {
            int32_t fixed = int32_t(std::lround(v / sum * kOne));
            c.weights.push_back(fixed);
            total += fixed;
        }
        // Rounding leftovers go to the largest weight, so flat areas stay flat.
        auto largest = std::max_element(c.weights.begin(), c.weights.end());
        *largest += kOne - total;
    }
    return result;
}

// An axis's weights as a table of the same number of taps for every target
// sample: sample t draws from source samples first[t] .. first[t] + taps - 1
// with weights[t * taps ...]; taps beyond the sample's own weigh 0, and a
// window that would run past the end starts earlier instead. The sums are
// those of the contributions exactly (integer sums, the added terms are 0).
struct AxisTable {
    int taps = 0;
    std::vector<int> first;
    std::vector<int32_t> weights;
};

AxisTable Tabulate(const std::vector<Contribution>& contributions, int sourceSize) {
    AxisTable table;
    for (const Contribution& c : contributions) table.taps = std::max(table.taps, int(c.weights.size()));
    table.first.resize(contributions.size());
    table.weights.assign(contributions.size() * size_t(table.taps), 0);
    for (size_t t = 0; t < contributions.size(); ++t) {
        const Contribution& c = contributions[t];
        const int first = std::max(0, std::min(c.first, sourceSize - table.taps));
        table.first[t] = first;
        for (size_t i = 0; i < c.weights.size(); ++i)
            table.weights[t * size_t(table.taps) + size_t(c.first - first) + i] = c.weights[i];
    }
    return table;
}

// Across: every source row to `width` samples, kept at 16 bits of precision
// (8 fractional bits for the second pass). The usual channel counts (1, 3)
// and tap counts (up to 4: shrinking by up to 3 times, or enlarging) are
// template arguments, so the inner loops unroll; 0 means "as given".
template <int kChannels, int kTaps>
void StretchRows(const Raster& source, const AxisTable& across, int width, uint16_t* wide) {
    const int ch = kChannels > 0 ? kChannels : source.channels;
    const int taps = kTaps > 0 ? kTaps : across.taps;
    for (int y = 0; y < source.height; ++y) {
        const uint8_t* in = source.row(y);
        uint16_t* out = wide + size_t(y) * width * ch;
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = in + size_t(across.first[x]) * ch;
            const int32_t* w = across.weights.data() + size_t(x) * taps;
            for (int k = 0; k < ch; ++k) {
                int32_t sum = 0;
                for (int i = 0; i < taps; ++i) sum += w[i] * p[i * ch + k];
                out[size_t(x) * ch + k] = uint16_t(std::clamp((sum + (1 << 5)) >> 6, 0, 65535));
            }
        }
    }
}

template <int kChannels>
void StretchRowsFor(const Raster& source, const AxisTable& across, int width, uint16_t* wide) {
    switch (across.taps) {
        case 1:
            return StretchRows<kChannels, 1>(source, across, width, wide);
        case 2:
            return StretchRows<kChannels, 2>(source, across, width, wide);
        case 3:
            return StretchRows<kChannels, 3>(source, across, width, wide);
        case 4:
            return StretchRows<kChannels, 4>(source, across, width, wide);
        default:
            return StretchRows<kChannels, 0>(source, across, width, wide);
    }
}

// Down: one target row from `taps` rows of the first pass. Weights are
// non-negative and sum to kOne, so a sum stays below 65,535 x 2^14 < 2^31.
template <int kTaps>
void StretchColumns(const uint16_t* const* rows, const int32_t* w, int taps, uint8_t* out, size_t count) {
    if constexpr (kTaps > 0) taps = kTaps;
    for (size_t k = 0; k < count; ++k) {
        // 8 + kShift fractional bits.
        int32_t sum = int32_t(1) << (kShift + 7);
        for (int i = 0; i < taps; ++i) sum += w[i] * rows[i][k];
        out[k] = uint8_t(std::clamp<int32_t>(sum >> (kShift + 8), 0, 255));
    }
}

}  // namespace

Raster Stretch(const Raster& source, int width, int height) {
    const int ch = source.channels;
    const AxisTable across = Tabulate(AxisWeights(source.width, width), source.width);
    // Every sample of the first pass is written: no need to clear it first.
    const std::unique_ptr<uint16_t[]> wide(new uint16_t[size_t(width) * ch * source.height]);
    imagekit::AdviseHugePages(wide.get(), size_t(width) * ch * source.height * sizeof(uint16_t));
    if (ch == 3)
        StretchRowsFor<3>(source, across, width, wide.get());
    else if (ch == 1)
        StretchRowsFor<1>(source, across, width, wide.get());
    else
        StretchRowsFor<0>(source, across, width, wide.get());

    const AxisTable down = Tabulate(AxisWeights(source.height, height), source.height);
    Raster result;
    result.width = width;
    result.height = height;
    result.channels = ch;
    ResizeHugeBacked(result.pixels, result.rowBytes() * height);
    const size_t wideRow = size_t(width) * ch;
    std::vector<const uint16_t*> rows(size_t(down.taps));
    for (int y = 0; y < height; ++y) {
        for (int i = 0; i < down.taps; ++i)
            rows[size_t(i)] = wide.get() + size_t(down.first[y] + i) * wideRow;
        const int32_t* w = down.weights.data() + size_t(y) * down.taps;
        uint8_t* out = result.row(y);
        switch (down.taps) {
            case 1:
                StretchColumns<1>(rows.data(), w, 1, out, wideRow);
                break;
            case 2:
                StretchColumns<2>(rows.data(), w, 2, out, wideRow);
                break;
            case 3:
                StretchColumns<3>(rows.data(), w, 3, out, wideRow);
                break;
            case 4:
                StretchColumns<4>(rows.data(), w, 4, out, wideRow);
                break;
            default:
                StretchColumns<0>(rows.data(), w, down.taps, out, wideRow);
                break;
        }
    }
    return result;
}

}  // namespace picdesk
