// Stretching a picture to a new size, one axis after the other. Each target
// sample is a weighted sum of source samples; the weights of an axis are
// worked out once and reused for every row or column.
#include <algorithm>
#include <cmath>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Across: one source row to `width` samples, kept at 16 bits of precision
// (8 fractional bits for the second pass). The usual channel counts (1, 3)
// and tap counts (up to 4: shrinking by up to 3 times, or enlarging) are
// template arguments, so the inner loops unroll; 0 means "as given".
// Samples from `from` on are made.
template <int kChannels, int kTaps>
void StretchRow(const uint8_t* in, const AxisTable& across, int from, int width, int channels,
                uint16_t* out) {
    const int ch = kChannels > 0 ? kChannels : channels;
    const int taps = kTaps > 0 ? kTaps : across.taps;
    for (int x = from; x < width; ++x) {
        const uint8_t* p = in + size_t(across.first[x]) * ch;
        const int32_t* w = across.weights.data() + size_t(x) * taps;
        for (int k = 0; k < ch; ++k) {
            int32_t sum = 0;
            for (int i = 0; i < taps; ++i) sum += w[i] * p[i * ch + k];
            out[size_t(x) * ch + k] = uint16_t(std::clamp((sum + (1 << 5)) >> 6, 0, 65535));
        }
    }
}

using RowStretcher = void (*)(const uint8_t*, const AxisTable&, int, int, int, uint16_t*);

template <int kChannels>
RowStretcher RowStretcherFor(int taps) {
    switch (taps) {
        case 1:
            return StretchRow<kChannels, 1>;
        case 2:
            return StretchRow<kChannels, 2>;
        case 3:
            return StretchRow<kChannels, 3>;
        case 4:
            return StretchRow<kChannels, 4>;
        default:
            return StretchRow<kChannels, 0>;
    }
}

RowStretcher RowStretcherFor(int channels, int taps) {
    if (channels == 3) return RowStretcherFor<3>(taps);
    if (channels == 1) return RowStretcherFor<1>(taps);
    return RowStretcherFor<0>(taps);
}

// The first pass over one source row. For red, green, blue pictures the
// samples are made with SSE2 where the system has it: a target pixel's taps
// go in pairs, the two source pixels of a pair interleaved channel by channel,
// so one multiply-add gives each channel's two products summed. The sums are
// the plain loop's exactly (every product and sum fits its lane); the pixels
// near the row's end, whose loads would reach past it, take the plain loop.
class AcrossPass {
  public:
    AcrossPass(const AxisTable& table, int sourceWidth, int width, int channels, StretchKernels kernels)
        : table_(table), width_(width), channels_(channels), plain_(RowStretcherFor(channels, table.taps)) {
#if defined(__SSE2__)
        if (channels != 3 || kernels == StretchKernels::kPlain) return;
        pairs_ = (table.taps + 1) / 2;
        const size_t rowBytes = size_t(sourceWidth) * 3;
        weights_.resize(size_t(width) * size_t(pairs_));
        for (int x = 0; x < width; ++x) {
            // A pair's 8-byte load starts at its first pixel: in the row?
            const size_t lastLoadEnd = (size_t(table.first[x]) + size_t(pairs_ - 1) * 2) * 3 + 8;
            if (lastLoadEnd > rowBytes) break;
            simdEnd_ = x + 1;
            for (int pair = 0; pair < pairs_; ++pair) {
                const int i = pair * 2;
                const int32_t* w = table.weights.data() + size_t(x) * table.taps;
                const int16_t a = int16_t(w[i]), b = i + 1 < table.taps ? int16_t(w[i + 1]) : int16_t(0);
                weights_[size_t(x) * pairs_ + pair] = {{a, b, a, b, a, b, 0, 0}};
            }
        }
#else
        (void)sourceWidth;
        (void)kernels;
#endif
    }

    // `out` has room for one sample more than the row: a pixel's three
    // samples are stored with a fourth, which the next pixel (or nothing)
    // overwrites.
    void Row(const uint8_t* in, uint16_t* out) const {
#if defined(__SSE2__)
        switch (pairs_) {
            case 0:
                break;
            case 1:
                VectorRow<1>(in, out);
                break;
            case 2:
                VectorRow<2>(in, out);
                break;
            default:
                VectorRow<0>(in, out);
                break;
        }
#endif
        plain_(in, table_, simdEnd_, width_, channels_, out);
    }

  private:
#if defined(__SSE2__)
    template <int kPairs>  // 0: as many as the table has
    void VectorRow(const uint8_t* in, uint16_t* out) const {
        const int pairs = kPairs > 0 ? kPairs : pairs_;
        const __m128i zero = _mm_setzero_si128();
        const __m128i rounding = _mm_set1_epi32(1 << 5);
        const __m128i bias = _mm_set1_epi32(32768);
        const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
        // Locals: the stores below could otherwise be taken to change them.
        const int end = simdEnd_;
        const int* first = table_.first.data();
        const PairWeights* weights = weights_.data();
        for (int x = 0; x < end; ++x) {
            const uint8_t* p = in + size_t(first[x]) * 3;
            const PairWeights* w = weights + size_t(x) * pairs;
            __m128i sum = rounding;
            for (int pair = 0; pair < pairs; ++pair) {
                // a0 a1 a2 b0 b1 b2 . .  ->  a0 b0 a1 b1 a2 b2 (16 bits each)
                const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + pair * 6));
                const __m128i paired = _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 3));
                sum = _mm_add_epi32(
                    sum, _mm_madd_epi16(_mm_unpacklo_epi8(paired, zero),
                                        _mm_load_si128(reinterpret_cast<const __m128i*>(w[pair].w))));
            }
            // Sums below 65,536 packed to 16 bits without signed saturation.
            const __m128i shifted = _mm_sub_epi32(_mm_srai_epi32(sum, 6), bias);
            const __m128i words = _mm_xor_si128(_mm_packs_epi32(shifted, shifted), flip);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + size_t(x) * 3), words);
        }
    }
#endif

    const AxisTable& table_;
    int width_;
    int channels_;
    RowStretcher plain_;
    int simdEnd_ = 0;  // pixels before this one are made with SSE2
#if defined(__SSE2__)
    struct alignas(16) PairWeights {
        int16_t w[8];  // a b a b a b 0 0
    };
    int pairs_ = 0;
    std::vector<PairWeights> weights_;  // per target pixel and pair
#endif
};

// Down: one target row from `taps` rows of the first pass. Weights are
// non-negative and sum to kOne, so a sum stays below 65,535 x 2^14 < 2^31.
// With SSE2, sixteen samples at a time: a 16 x 16-bit product of unsigned
// factors is exact in 32 bits from its low and high halves.
void StretchColumns(const uint16_t* const* rows, const int32_t* w, int taps, uint8_t* out, size_t count,
                    StretchKernels kernels) {
    // 8 + kShift fractional bits.
    constexpr int32_t kRounding = int32_t(1) << (kShift + 7);
    size_t k = 0;
#if defined(__SSE2__)
    const __m128i rounding = _mm_set1_epi32(kRounding);
    for (; kernels == StretchKernels::kFastest && k + 16 <= count; k += 16) {
        __m128i s0 = rounding, s1 = rounding, s2 = rounding, s3 = rounding;
        for (int i = 0; i < taps; ++i) {
            const __m128i weight = _mm_set1_epi16(int16_t(w[i]));
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i] + k));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i] + k + 8));
            __m128i low = _mm_mullo_epi16(a, weight), high = _mm_mulhi_epu16(a, weight);
            s0 = _mm_add_epi32(s0, _mm_unpacklo_epi16(low, high));
            s1 = _mm_add_epi32(s1, _mm_unpackhi_epi16(low, high));
            low = _mm_mullo_epi16(b, weight);
            high = _mm_mulhi_epu16(b, weight);
            s2 = _mm_add_epi32(s2, _mm_unpacklo_epi16(low, high));
            s3 = _mm_add_epi32(s3, _mm_unpackhi_epi16(low, high));
        }
        const __m128i first = _mm_packs_epi32(_mm_srai_epi32(s0, kShift + 8), _mm_srai_epi32(s1, kShift + 8));
        const __m128i second =
            _mm_packs_epi32(_mm_srai_epi32(s2, kShift + 8), _mm_srai_epi32(s3, kShift + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(first, second));
    }
#else
    (void)kernels;
#endif
    for (; k < count; ++k) {
        int32_t sum = kRounding;
        for (int i = 0; i < taps; ++i) sum += w[i] * rows[i][k];
        out[k] = uint8_t(std::clamp<int32_t>(sum >> (kShift + 8), 0, 255));
    }
}

}  // namespace

// The stretch's fixed parts (the axes' tables) and the ring of first-pass
// rows: a target row's window is `taps` consecutive source rows, which fall
// on different slots, and the windows only move down, so drawn top to bottom
// every source row is stretched once and the rows stay in cache.
struct Stretcher::State {
    State(const Raster& source, int width, int height, StretchKernels kernels)
        : source(source),
          across(Tabulate(AxisWeights(source.width, width), source.width)),
          down(Tabulate(AxisWeights(source.height, height), source.height)),
          acrossPass(across, source.width, width, source.channels, kernels),
          kernels(kernels),
          wideRow(size_t(width) * size_t(source.channels)),
          ringStride(wideRow + 1),
          ring(new uint16_t[ringStride * size_t(down.taps)]),
          rowInSlot(size_t(down.taps), -1),
          rows(size_t(down.taps)) {}

    const Raster& source;
    const AxisTable across;
    const AxisTable down;
    const AcrossPass acrossPass;
    const StretchKernels kernels;
    const size_t wideRow;
    const size_t ringStride;  // a row and the one sample more the first pass may store
    const std::unique_ptr<uint16_t[]> ring;
    std::vector<int> rowInSlot;
    std::vector<const uint16_t*> rows;
};

Stretcher::Stretcher(const Raster& source, int width, int height, StretchKernels kernels)
    : width_(width), height_(height), state_(std::make_unique<State>(source, width, height, kernels)) {}

Stretcher::~Stretcher() = default;

void Stretcher::Row(int y, uint8_t* out) {
    State& s = *state_;
    const size_t slots = s.rows.size();
    for (size_t i = 0; i < slots; ++i) {
        const int sourceRow = s.down.first[y] + int(i);
        const size_t slot = size_t(sourceRow) % slots;
        uint16_t* wide = s.ring.get() + slot * s.ringStride;
        if (s.rowInSlot[slot] != sourceRow) {
            s.acrossPass.Row(s.source.row(sourceRow), wide);
            s.rowInSlot[slot] = sourceRow;
        }
        s.rows[i] = wide;
    }
    StretchColumns(s.rows.data(), s.down.weights.data() + size_t(y) * s.down.taps, s.down.taps, out,
                   s.wideRow, s.kernels);
}

Raster Stretch(const Raster& source, int width, int height, StretchKernels kernels) {
    Stretcher stretcher(source, width, height, kernels);
    Raster result;
    result.width = width;
    result.height = height;
    result.channels = source.channels;
    result.pixels.resize(result.rowBytes() * size_t(height));
    for (int y = 0; y < height; ++y) stretcher.Row(y, result.row(y));
    return result;
}

}  // namespace picdesk
