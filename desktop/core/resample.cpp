// Stretching a picture to a new size, one axis after the other. Each target
// sample is a weighted sum of source samples; the weights of an axis are
// worked out once and reused for every row or column.
#include <algorithm>
#include <cmath>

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

// Across: every source row to `width` samples, kept at 16 bits of precision
// (8 fractional bits for the second pass). The channel count is a template
// argument for the usual 1 and 3, so the inner loop is unrolled.
template <int kChannels>
void StretchRows(const Raster& source, const std::vector<Contribution>& across, int width, int ch,
                 std::vector<uint16_t>& wide) {
    if constexpr (kChannels > 0) ch = kChannels;
    for (int y = 0; y < source.height; ++y) {
        const uint8_t* in = source.row(y);
        uint16_t* out = wide.data() + size_t(y) * width * ch;
        for (int x = 0; x < width; ++x) {
            const Contribution& c = across[x];
            const uint8_t* first = in + size_t(c.first) * ch;
            for (int k = 0; k < ch; ++k) {
                int32_t sum = 0;
                const uint8_t* p = first + k;
                for (int32_t w : c.weights) {
                    sum += w * *p;
                    p += ch;
                }
                out[size_t(x) * ch + k] = uint16_t(std::clamp((sum + (1 << 5)) >> 6, 0, 65535));
            }
        }
    }
}

}  // namespace

Raster Stretch(const Raster& source, int width, int height) {
    const int ch = source.channels;
    std::vector<Contribution> across = AxisWeights(source.width, width);
    std::vector<uint16_t> wide(size_t(width) * ch * source.height);
    if (ch == 3)
        StretchRows<3>(source, across, width, ch, wide);
    else if (ch == 1)
        StretchRows<1>(source, across, width, ch, wide);
    else
        StretchRows<0>(source, across, width, ch, wide);
    // Down: every column to `height` samples.
    std::vector<Contribution> down = AxisWeights(source.height, height);
    Raster result;
    result.width = width;
    result.height = height;
    result.channels = ch;
    result.pixels.resize(result.rowBytes() * height);
    const size_t wideRow = size_t(width) * ch;
    // Weights are non-negative and sum to kOne, so a sum stays below
    // 65,535 x 2^14 < 2^31.
    std::vector<int32_t> sums(wideRow);
    for (int y = 0; y < height; ++y) {
        const Contribution& c = down[y];
        std::fill(sums.begin(), sums.end(), 0);
        for (size_t i = 0; i < c.weights.size(); ++i) {
            const uint16_t* in = wide.data() + size_t(c.first + int(i)) * wideRow;
            const int32_t w = c.weights[i];
            for (size_t k = 0; k < wideRow; ++k) sums[k] += w * in[k];
        }
        uint8_t* out = result.row(y);
        for (size_t k = 0; k < wideRow; ++k) {
            // 8 + kShift fractional bits.
            const int32_t v = (sums[k] + (int32_t(1) << (kShift + 7))) >> (kShift + 8);
            out[k] = uint8_t(std::clamp<int32_t>(v, 0, 255));
        }
    }
    return result;
}

}  // namespace picdesk
