// Watermark stamping: StampWatermark and the three routines it uses.
#include "viewer/watermark.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "folio/dib.hpp"
#include "folio/handle.hpp"
#include "imagekit/pixel_index.hpp"

namespace folio::viewer {
namespace {

// A locked picture with a header that matches its block.
struct LockedPicture {
    // The picture stays locked for the object's lifetime. It is usable only when the header checks
    // against the block's size and the height is positive; negative heights are rejected.
    explicit LockedPicture(FolioHandle handle) : lock(handle) {
        if (!lock) return;
        auto checked = dib::CheckedHeader(lock.data(), lock.size());
        if (checked && checked->height > 0) {
            header = *checked;
            valid = true;
        }
    }
    bool usable() const { return valid; }
    int width() const { return header.width; }
    int height() const { return header.height; }
    int bits() const { return header.bitCount; }
    // No bounds check: y must lie in 0 .. height - 1.
    const unsigned char* row(int y) const { return lock.data() + dib::RowOffset(bits(), width(), y); }

    HandleLock lock;
    dib::InfoHeader header;
    bool valid = false;
};

using imagekit::IndexAt;
using imagekit::SetIndex;

// The watermark read as 24-bit pixels: blue, green, red of column x.
struct Bgr {
    unsigned blue, green, red;
};
// No palette is consulted. A 1-bit pixel reads as 0 or 255 grey, a 4-bit or 8-bit index is used as
// the grey level itself, and the fourth byte of a 32-bit pixel is ignored. Any other depth gives
// nothing, which callers use to reject a watermark.
std::optional<Bgr> WatermarkPixel(const unsigned char* row, int bits, int x) {
    switch (bits) {
        case 1: {
            unsigned v = IndexAt<1>(row, x) ? 255u : 0u;
            return Bgr{v, v, v};
        }
        case 4: {
            unsigned v = IndexAt<4>(row, x);
            return Bgr{v, v, v};
        }
        case 8:
            return Bgr{row[x], row[x], row[x]};
        case 24:
            return Bgr{row[3 * x], row[3 * x + 1], row[3 * x + 2]};
        case 32:
            return Bgr{row[4 * x], row[4 * x + 1], row[4 * x + 2]};
        default:
            return std::nullopt;
    }
}

struct Shape {
    int width, height, bits;
};
std::optional<Shape> ShapeOf(FolioHandle handle) {
    // Null, unlockable or failing the header check all give nothing.
    if (handle == nullptr) return std::nullopt;
    LockedPicture picture(handle);
    if (!picture.usable()) return std::nullopt;
    return Shape{picture.width(), picture.height(), picture.bits()};
}

// The whole block is copied byte for byte, header and palette included, so the copy can be changed
// while the source stays intact.
FolioHandle CopyBlock(FolioHandle source) {
    HandleLock in(source);
    if (!in) return nullptr;
    FolioHandle copy = FolioMemAlloc(0, in.size());
    if (copy == nullptr) return nullptr;
    HandleLock out(copy);
    std::memcpy(out.data(), in.data(), in.size());
    return copy;
}

// Averages the watermark into the page's pixels (in place) over the blended
// area. With `repeat` the watermark is read as if tiled over the page from its
// first stored row and column, which gives what TileImage would have made
// without making it.
void AverageBlend(unsigned char* result, const LockedPicture& page, const LockedPicture& mark, int areaWidth,
                  int areaHeight, bool repeat) {
    const int bits = page.bits();
    const int markWidth = mark.width();
    // Both loops start at 1, so the first stored row and column of the page are left untouched.
    // Without repeat, the area must fit inside the watermark.
    for (int y = 1; y < areaHeight; ++y) {
        unsigned char* out = result + dib::RowOffset(bits, page.width(), y);
        const unsigned char* w = mark.row(repeat ? y % mark.height() : y);
        if (bits == 24 && mark.bits() == 24) {
            // trunc((p + w) * 0.5) is (p + w) >> 1, never above 255. The row is
            // done in runs along which the watermark's columns are contiguous.
            for (int x = 1; x < areaWidth;) {
                const int column = repeat ? x % markWidth : x;
                // With a watermark 100 wide, an area 250 wide and repeat, the runs are x = 1..99
                // (columns 1..99), then 100..199 and 200..249 (both from column 0).
                const int run = std::min(areaWidth - x, markWidth - column);
                unsigned char* o = out + 3 * static_cast<size_t>(x);
                const unsigned char* m = w + 3 * static_cast<size_t>(column);
                for (int i = 0; i < 3 * run; ++i) o[i] = static_cast<unsigned char>((o[i] + m[i]) >> 1);
                x += run;
            }
            continue;
        }
        for (int x = 1; x < areaWidth; ++x) {
            // The dereference relies on the callers having checked that WatermarkPixel reads this
            // watermark depth.
            Bgr m = *WatermarkPixel(w, mark.bits(), repeat ? x % markWidth : x);
            if (bits == 24) {
                unsigned char* p = out + 3 * x;
                p[0] = static_cast<unsigned char>((p[0] + m.blue) >> 1);
                p[1] = static_cast<unsigned char>((p[1] + m.green) >> 1);
                p[2] = static_cast<unsigned char>((p[2] + m.red) >> 1);
            } else {
                // An 8-bit page gets half the watermark's grey average plus half its own value:
                // watermark (90,90,90) over 100 gives 45 + 50 = 95.
                double v = (m.blue + m.green + m.red) * (1.0 / 6.0) + out[x] * 0.5;
                out[x] = static_cast<unsigned char>(std::min(255, static_cast<int>(v)));
            }
        }
    }
}

// Returns a new 8-bit grey picture of the page's size. A 0 bit stays black (0). A set bit inside
// the area, except row 0 and column 0, becomes 255 where the watermark's grey average is above 127
// and 192 otherwise. Every other set bit becomes 255.
FolioHandle BilevelBlend(const LockedPicture& page, const LockedPicture& mark, int areaWidth,
                         int areaHeight) {
    FolioHandle result = dib::Create(page.width(), page.height(), 8);
    if (result == nullptr) return nullptr;
    HandleLock out(result);
    dib::SetGrayPalette(out.data(), 8);
    for (int y = 0; y < page.height(); ++y) {
        const unsigned char* in = page.row(y);
        unsigned char* o = out.data() + dib::RowOffset(8, page.width(), y);
        // Rows beyond the watermark's height get no watermark.
        const unsigned char* w = y < areaHeight ? mark.row(y) : nullptr;
        for (int x = 0; x < page.width(); ++x) {
            if (IndexAt<1>(in, x) == 0) {
                o[x] = 0;
            } else if (y >= 1 && x >= 1 && w != nullptr && x < areaWidth) {
                Bgr m = *WatermarkPixel(w, mark.bits(), x);
                o[x] = (m.blue + m.green + m.red) / 3 > 127 ? 255 : 192;
            } else {
                o[x] = 255;
            }
        }
    }
    return result;
}

}  // namespace

WatermarkSize WatermarkTargetSize(int pageWidth, int pageHeight, int watermarkWidth, int watermarkHeight) {
    WatermarkSize size;
    // The target width is half the page's longer side, and the height keeps the watermark's
    // proportions. A 2000x3000 page and a 600x200 watermark give 1500 and 200 * 2.5 = 500, capped
    // at the page height.
    size.width = std::max(pageWidth, pageHeight) / 2;
    if (watermarkWidth <= 0) return size;
    // The quotient is rounded to double; the product is kept in extended
    // precision before truncation (30 / 100 * 100 gives 29, not 30).
    double scale = static_cast<double>(size.width) / watermarkWidth;
    long double height = static_cast<long double>(watermarkHeight) * static_cast<long double>(scale);
    size.height = static_cast<int>(height);
    if (size.height >= pageHeight) size.height = pageHeight;
    return size;
}

FolioHandle TileImage(FolioHandle dib, int width, int height) {
    // Builds a width x height picture by repeating the source from its first stored row and
    // column; only 1, 4, 8 and 24 bits are accepted.
    if (width <= 0 || height <= 0 || dib == nullptr) return nullptr;
    LockedPicture source(dib);
    if (!source.usable()) return nullptr;
    const int bits = source.bits();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return nullptr;

    FolioHandle result = dib::Create(width, height, bits);
    if (result == nullptr) return nullptr;
    HandleLock out(result);
    const size_t tableBytes = 4u * dib::PaletteEntries(bits);
    // Header and palette are copied, then the header is rewritten with the new size.
    std::memcpy(out.data(), source.lock.data(), dib::kInfoHeaderSize + tableBytes);
    dib::InfoHeader header = source.header;
    header.width = width;
    header.height = height;
    header.sizeImage = static_cast<uint32_t>(dib::RowBytes(width, bits) * static_cast<size_t>(height));
    dib::WriteHeader(out.data(), header);

    const int sw = source.width();
    const int sh = source.height();
    for (int y = 0; y < height; ++y) {
        const unsigned char* in = source.row(y % sh);
        unsigned char* o = out.data() + dib::RowOffset(bits, width, y);
        if (bits >= 8) {
            const size_t pixel = static_cast<size_t>(bits / 8);
            // Whole-byte pixels are copied in runs of one source row; 4- and 1-bit pixels below go
            // one at a time.
            for (int x = 0; x < width; x += sw) {
                size_t n = static_cast<size_t>(std::min(sw, width - x)) * pixel;
                std::memcpy(o + static_cast<size_t>(x) * pixel, in, n);
            }
        } else if (bits == 4) {
            for (int x = 0; x < width; ++x) SetIndex<4>(o, x, IndexAt<4>(in, x % sw));
        } else {
            for (int x = 0; x < width; ++x) SetIndex<1>(o, x, IndexAt<1>(in, x % sw));
        }
    }
    return result;
}

// Each 1-, 4- or 8-bit index is looked up in the palette and written as blue, green, red. clrUsed
// is zeroed because the result has no palette.
FolioHandle PromoteTo24Bit(FolioHandle dib) {
    if (dib == nullptr) return nullptr;
    LockedPicture source(dib);
    if (!source.usable()) return nullptr;
    const int bits = source.bits();
    if (bits != 1 && bits != 4 && bits != 8) return nullptr;

    FolioHandle result = dib::Create(source.width(), source.height(), 24);
    if (result == nullptr) return nullptr;
    HandleLock out(result);
    dib::InfoHeader header = source.header;
    header.bitCount = 24;
    header.sizeImage =
        static_cast<uint32_t>(dib::RowBytes(source.width(), 24) * static_cast<size_t>(source.height()));
    header.clrUsed = 0;
    dib::WriteHeader(out.data(), header);

    const dib::RgbQuad* table = dib::Palette(source.lock.data());
    for (int y = 0; y < source.height(); ++y) {
        const unsigned char* in = source.row(y);
        unsigned char* o = out.data() + dib::RowOffset(24, source.width(), y);
        for (int x = 0; x < source.width(); ++x) {
            unsigned index = IndexAt(in, size_t(x), bits);
            o[3 * x] = table[index].blue;
            o[3 * x + 1] = table[index].green;
            o[3 * x + 2] = table[index].red;
        }
    }
    return result;
}

BlendResult BlendImages(FolioHandle page, FolioHandle watermark) {
    // Null input reports NullHandle and a failed lock reports LockFailed. A header that fails the
    // check gives no picture and no error.
    if (page == nullptr || watermark == nullptr) return {nullptr, BlendError::NullHandle};
    LockedPicture p(page);
    LockedPicture w(watermark);
    if (!p.lock || !w.lock) return {nullptr, BlendError::LockFailed};
    if (!p.usable() || !w.usable()) return {nullptr, BlendError::None};
    // A watermark of a depth that cannot be read as 24-bit pixels leaves the page as it is.
    if (!WatermarkPixel(w.row(0), w.bits(), 0)) return {page, BlendError::None};

    // A watermark of another size is read only where it overlaps the page.
    const int areaWidth = std::min(p.width(), w.width());
    const int areaHeight = std::min(p.height(), w.height());
    switch (p.bits()) {
        case 1:
            return {BilevelBlend(p, w, areaWidth, areaHeight), BlendError::None};
        case 8:
        case 24: {
            // The page is copied so the caller's page stays as it was.
            FolioHandle result = CopyBlock(page);
            if (result == nullptr) return {nullptr, BlendError::None};
            HandleLock out(result);
            AverageBlend(out.data(), p, w, areaWidth, areaHeight, false);
            return {result, BlendError::None};
        }
        default:
            return {page, BlendError::None};
    }
}

// Returns null when there is no loader or when the watermark or page cannot be read. The watermark
// is resampled to WatermarkTargetSize when a resampler exists, and pages of 8 bits or fewer are
// first promoted to 24 bits. The caller owns the result.
FolioHandle StampWatermark(const ImageLibraries& libraries, const std::string& pagePath,
                           const std::string& watermarkPath, BlendError* blendError) {
    if (!libraries.load) return nullptr;
    UniqueHandle mark(libraries.load(watermarkPath));
    std::optional<Shape> markShape = ShapeOf(mark.get());
    if (!markShape) return nullptr;
    UniqueHandle page(libraries.load(pagePath));
    std::optional<Shape> pageShape = ShapeOf(page.get());
    if (!pageShape) return nullptr;
    const int pageWidth = pageShape->width;
    const int pageHeight = pageShape->height;
    const int pageBits = pageShape->bits;

    WatermarkSize target = WatermarkTargetSize(pageWidth, pageHeight, markShape->width, markShape->height);
    UniqueHandle scaled(libraries.resample ? libraries.resample(mark.get(), target.width, target.height, 1)
                                           : nullptr);
    FolioHandle w1 = scaled ? scaled.get() : mark.get();
    UniqueHandle promoted(pageBits <= 8 ? PromoteTo24Bit(page.get()) : nullptr);
    // The page picture actually used, so that releasing it hands ownership out and lets the other
    // handle free its picture on return.
    UniqueHandle& p1 = promoted ? promoted : page;

    // The page copy P1 is ours: an 8- or 24-bit page is blended in place, the
    // watermark read as if tiled. The pixels are those of TileImage followed by
    // BlendImages, without two more page-sized pictures in memory.
    if (blendError != nullptr) *blendError = BlendError::None;
    {
        LockedPicture p(p1.get());
        LockedPicture w(w1);
        // Depth 0 stands for unusable, so neither test below can pass.
        const int bits = p.usable() ? p.bits() : 0;
        const int markBits = w.usable() ? w.bits() : 0;
        const bool tileable = markBits == 1 || markBits == 4 || markBits == 8 || markBits == 24;
        if ((bits == 8 || bits == 24) && tileable) {
            // The whole page is the area because repeat wraps the watermark's rows and columns.
            AverageBlend(p.lock.data(), p, w, p.width(), p.height(), true);
            return p1.release();
        }
    }

    UniqueHandle tiled(TileImage(w1, pageWidth, pageHeight));
    FolioHandle w2 = tiled ? tiled.get() : w1;
    BlendResult blend = BlendImages(p1.get(), w2);
    if (blendError != nullptr) *blendError = blend.error;
    // Hand the result out and free every other intermediate.
    for (UniqueHandle* owner : {&mark, &page, &scaled, &tiled, &promoted}) {
        // The result may be a handle one of these owners holds, for example the promoted page
        // returned unchanged. Releasing that owner keeps it from being freed, while a newly made
        // result has no owner here.
        if (owner->get() == blend.dib && blend.dib != nullptr) owner->release();
    }
    return blend.dib;
}

}  // namespace folio::viewer
