// Median-cut colour quantizer (Heckbert): the colour cube of the histogram is
// split again and again at the median of the box whose longest side is
// longest, weighted by its pixel count, until there are 256 boxes; each box
// gives the mean colour of its pixels.
#include "quantize.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "codec_support.hpp"

namespace imagekit {
namespace {

// Five bits per channel give 32 levels, so the histogram has 32768 bins.
constexpr int kLevels = 32;  // histogram levels per channel (5 bits)
constexpr int kBins = kLevels * kLevels * kLevels;
constexpr int kMaxColors = 256;

// Keeps the top five bits of each channel: red 200, green 100, blue 7 fall in bin (25 << 10) | (12
// << 5) | 0 = 25984.
int BinOf(int r, int g, int b) { return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3); }

// Per bin, the number of pixels and the sums of their 8-bit red, green and blue values, in that
// order, from which each box's mean colour is taken.
struct Histogram {
    std::vector<uint64_t> count = std::vector<uint64_t>(kBins, 0);
    std::vector<std::array<uint64_t, 3>> sum = std::vector<std::array<uint64_t, 3>>(kBins, {0, 0, 0});
};

// population is the pixel count inside the box, kept up to date by Shrink.
struct Box {
    int lo[3], hi[3];  // inclusive level ranges of red, green, blue
    uint64_t population = 0;
};

// Sums bin counts over the box's levels: red in bits 10 to 14 of the bin, green in 5 to 9, blue in
// 0 to 4.
uint64_t Population(const Histogram& h, const Box& box) {
    uint64_t n = 0;
    for (int r = box.lo[0]; r <= box.hi[0]; ++r)
        for (int g = box.lo[1]; g <= box.hi[1]; ++g)
            for (int b = box.lo[2]; b <= box.hi[2]; ++b) n += h.count[(r << 10) | (g << 5) | b];
    return n;
}

// Shrinks the box to the levels that hold pixels.
void Shrink(const Histogram& h, Box& box) {
    // Bounds start past both ends, so the first non-empty bin sets them.
    int lo[3] = {kLevels, kLevels, kLevels}, hi[3] = {-1, -1, -1};
    for (int r = box.lo[0]; r <= box.hi[0]; ++r)
        for (int g = box.lo[1]; g <= box.hi[1]; ++g)
            for (int b = box.lo[2]; b <= box.hi[2]; ++b)
                if (h.count[(r << 10) | (g << 5) | b] != 0) {
                    int v[3] = {r, g, b};
                    for (int c = 0; c < 3; ++c) lo[c] = std::min(lo[c], v[c]), hi[c] = std::max(hi[c], v[c]);
                }
    // No pixels at all: the box keeps its bounds and gets population 0, so it scores 0 and is
    // never picked for a split.
    if (hi[0] < 0) {
        box.population = 0;
        return;
    }
    for (int c = 0; c < 3; ++c) box.lo[c] = lo[c], box.hi[c] = hi[c];
    box.population = Population(h, box);
}

// Splits `box` at the median of its longest side; false when it is one cell.
bool Split(const Histogram& h, Box& box, Box& second) {
    int axis = 0;
    for (int c = 1; c < 3; ++c)
        if (box.hi[c] - box.lo[c] > box.hi[axis] - box.lo[axis]) axis = c;
    // When even the longest side is one level wide, the box is one cell and cannot split.
    if (box.hi[axis] == box.lo[axis]) return false;
    std::vector<uint64_t> perLevel(kLevels, 0);
    for (int r = box.lo[0]; r <= box.hi[0]; ++r)
        for (int g = box.lo[1]; g <= box.hi[1]; ++g)
            for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
                int v[3] = {r, g, b};
                perLevel[v[axis]] += h.count[(r << 10) | (g << 5) | b];
            }
    // The cut is the first level where the running count reaches half the population, but never
    // beyond hi - 1, so both halves keep a level; as the box was shrunk, its lo and hi levels hold
    // pixels, so neither half is empty.
    uint64_t half = box.population / 2, seen = 0;
    int cut = box.lo[axis];
    for (; cut < box.hi[axis] - 1; ++cut) {
        seen += perLevel[cut];
        if (seen >= half) break;
    }
    // second takes the levels above the cut, box keeps the rest, and each shrinks to its occupied
    // levels.
    second = box;
    box.hi[axis] = cut;
    second.lo[axis] = cut + 1;
    Shrink(h, box);
    Shrink(h, second);
    return true;
}

std::vector<folio::dib::RgbQuad> MedianCut(const Histogram& h) {
    // Starts from the whole cube shrunk to the colours present.
    std::vector<Box> boxes{Box{{0, 0, 0}, {kLevels - 1, kLevels - 1, kLevels - 1}, 0}};
    Shrink(h, boxes[0]);
    while (boxes.size() < kMaxColors) {
        int best = -1;
        uint64_t bestScore = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            const Box& b = boxes[i];
            // A box scores its longest side times its pixel count; a one-cell box (side 0) or an
            // empty one never wins.
            int side = std::max({b.hi[0] - b.lo[0], b.hi[1] - b.lo[1], b.hi[2] - b.lo[2]});
            uint64_t score = b.population * uint64_t(side);
            if (side > 0 && score > bestScore) best = int(i), bestScore = score;
        }
        // No box can be split, so the palette ends with fewer than 256 colours.
        if (best < 0) break;
        Box second;
        if (!Split(h, boxes[best], second)) break;
        boxes.push_back(second);
    }
    std::vector<folio::dib::RgbQuad> palette;
    for (const Box& box : boxes) {
        uint64_t n = 0, s[3] = {0, 0, 0};
        for (int r = box.lo[0]; r <= box.hi[0]; ++r)
            for (int g = box.lo[1]; g <= box.hi[1]; ++g)
                for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
                    int bin = (r << 10) | (g << 5) | b;
                    n += h.count[bin];
                    for (int c = 0; c < 3; ++c) s[c] += h.sum[bin][c];
                }
        // Empty boxes give no entry, so the palette may be shorter than the box list.
        if (n == 0) continue;
        // Rounded mean of each channel; RgbQuad order is blue, green, red, while sum holds red,
        // green, blue.
        palette.push_back(folio::dib::RgbQuad{uint8_t((s[2] + n / 2) / n), uint8_t((s[1] + n / 2) / n),
                                              uint8_t((s[0] + n / 2) / n), 0});
    }
    return palette;
}

// Index of the entry with the smallest squared RGB distance; ties keep the lower index, and an
// empty palette gives 0.
int Nearest(const std::vector<folio::dib::RgbQuad>& palette, int r, int g, int b) {
    int best = 0, bestDistance = INT32_MAX;
    for (size_t i = 0; i < palette.size(); ++i) {
        int dr = palette[i].red - r, dg = palette[i].green - g, db = palette[i].blue - b;
        int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) best = int(i), bestDistance = d;
    }
    return best;
}

// At most 256 distinct colours: their exact palette (in order of first
// appearance, top row first) and true; else false.
bool ExactPalette(const Picture& source, std::vector<folio::dib::RgbQuad>& palette,
                  std::unordered_map<uint32_t, uint8_t>& index) {
    // Rows are bottom-up, so starting at height - 1 visits the top row first.
    for (int32_t y = source.height - 1; y >= 0; --y) {
        const uint8_t* row = source.row(y);
        for (int32_t x = 0; x < source.width; ++x) {
            // Pixel bytes are blue, green, red; the key packs them into its low 24 bits.
            uint32_t key =
                uint32_t(row[3 * x]) | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x + 2]) << 16;
            if (index.count(key)) continue;
            // A 257th distinct colour ends the exact path, leaving palette and index partly
            // filled.
            if (palette.size() == kMaxColors) return false;
            index.emplace(key, uint8_t(palette.size()));
            palette.push_back(folio::dib::RgbQuad{row[3 * x], row[3 * x + 1], row[3 * x + 2], 0});
        }
    }
    return true;
}

}  // namespace

// Needs a 24-bit source; out gets the same size and resolution, and error is set when the depth is
// wrong or out cannot be allocated.
bool QuantizeTo8Bit(const Picture& source, bool dither, Picture& out, std::string& error) {
    if (source.bitCount != 24) return error = errors::kBadDepth, false;
    if (!out.Allocate(source.width, source.height, 8, error)) return false;
    out.xDpi = source.xDpi;
    out.yDpi = source.yDpi;

    std::vector<folio::dib::RgbQuad> palette;
    std::unordered_map<uint32_t, uint8_t> exact;
    // No dithering here, since every pixel's colour is in the palette exactly.
    if (ExactPalette(source, palette, exact)) {
        // Entries beyond the distinct colours keep the zero value Allocate gave them.
        std::copy(palette.begin(), palette.end(), out.palette.begin());
        for (int32_t y = 0; y < source.height; ++y) {
            const uint8_t* src = source.row(y);
            uint8_t* dst = out.row(y);
            for (int32_t x = 0; x < source.width; ++x)
                dst[x] = exact[uint32_t(src[3 * x]) | uint32_t(src[3 * x + 1]) << 8 |
                               uint32_t(src[3 * x + 2]) << 16];
        }
        return true;
    }

    Histogram h;
    for (int32_t y = 0; y < source.height; ++y) {
        const uint8_t* row = source.row(y);
        for (int32_t x = 0; x < source.width; ++x) {
            // Rows hold blue, green, red per pixel.
            int b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
            int bin = BinOf(r, g, b);
            ++h.count[bin];
            h.sum[bin][0] += uint64_t(r), h.sum[bin][1] += uint64_t(g), h.sum[bin][2] += uint64_t(b);
        }
    }
    palette = MedianCut(h);
    // As above, entries past the median-cut palette stay zero.
    std::copy(palette.begin(), palette.end(), out.palette.begin());
    // Nearest entry of every histogram cell, worked out once.
    std::vector<int16_t> cellIndex(kBins, -1);
    auto lookup = [&](int r, int g, int b) {
        int bin = BinOf(r, g, b);
        // A cell's entry is set by the first colour that reaches it, matched with bit 2 of each
        // channel set (red 9 is matched as 13); later pixels of the cell reuse it, and -1 marks a
        // cell not yet worked out.
        if (cellIndex[bin] < 0) cellIndex[bin] = int16_t(Nearest(palette, r | 4, g | 4, b | 4));
        return uint8_t(cellIndex[bin]);
    };

    // Error diffusion runs top row first; each error row holds width + 2 cells.
    std::vector<int> errorThis(dither ? (size_t(source.width) + 2) * 3 : 0), errorNext(errorThis.size());
    // Top row first, as in ExactPalette, so errors flow down the picture.
    for (int32_t y = source.height - 1; y >= 0; --y) {
        const uint8_t* src = source.row(y);
        uint8_t* dst = out.row(y);
        for (int32_t x = 0; x < source.width; ++x) {
            // c is in red, green, blue order to match the palette's fields.
            int c[3] = {src[3 * x + 2], src[3 * x + 1], src[3 * x]};  // red, green, blue
            if (dither)
                for (int k = 0; k < 3; ++k) c[k] = std::clamp(c[k] + errorThis[(x + 1) * 3 + k] / 16, 0, 255);
            uint8_t i = lookup(c[0], c[1], c[2]);
            dst[x] = i;
            if (!dither) continue;
            int chosen[3] = {palette[i].red, palette[i].green, palette[i].blue};
            for (int k = 0; k < 3; ++k) {
                int e = c[k] - chosen[k];
                // Floyd–Steinberg weights in sixteenths: 7 to the right, 3 below left, 5 below, 1
                // below right.
                errorThis[(x + 2) * 3 + k] += e * 7;
                errorNext[x * 3 + k] += e * 3;
                errorNext[(x + 1) * 3 + k] += e * 5;
                errorNext[(x + 2) * 3 + k] += e;
            }
        }
        if (dither) {
            // The next row's errors become current, and the emptied buffer collects the row after.
            errorThis.swap(errorNext);
            std::fill(errorNext.begin(), errorNext.end(), 0);
        }
    }
    return true;
}

}  // namespace imagekit
