// Draws the sample documents of the image server: synthetic scanned tax forms
// (title, fields, ruled table, a stamp, paper noise), one folder per record.
//
//   make_sample_documents DIR                 the demo set: 1001 (3 colour JPEG
//                                             pages), 1002 (2 grey LZW TIFF),
//                                             1003 (2 bilevel G4 TIFF), 1004 (1 grey JPEG)
//   make_sample_documents DIR --document ID --pages N --size WxH
//                                             one record of N colour JPEG pages
// The same arguments always give the same files.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

#include "block_font.hpp"

namespace {

using folio::imageserver::FindGlyph;

// An 8-bit RGB colour used for the ink, the rules and the stamp.
struct Colour {
    uint8_t r, g, b;
};
constexpr Colour kInk{28, 30, 40};
constexpr Colour kRule{70, 70, 90};
constexpr Colour kStamp{190, 40, 40};

// An RGB page buffer, 3 bytes per pixel stored row by row, that the drawing helpers paint into,
// clipping to its bounds.
class Canvas {
  public:
    Canvas(int width, int height, uint32_t seed)
        : width_(width), height_(height), rgb_(size_t(width) * height * 3) {
        // Paper with a little scanner noise.
        uint32_t state = seed * 2654435761u + 12345u;
        // Each pixel takes the next step of a linear congruential sequence started from the seed,
        // so the same seed gives the same paper; bits 24..26 of the state add 0..7 to 244, giving
        // 244..251, and blue is 4 lower.
        for (size_t i = 0; i < size_t(width) * height; ++i) {
            state = state * 1664525u + 1013904223u;
            uint8_t v = static_cast<uint8_t>(244 + ((state >> 24) & 7));
            rgb_[3 * i] = v;
            rgb_[3 * i + 1] = v;
            rgb_[3 * i + 2] = static_cast<uint8_t>(v - 4);
        }
    }
    int width() const { return width_; }
    int height() const { return height_; }
    // There is no bounds check: y must be in 0..height-1, and the row holds width*3 bytes.
    const uint8_t* row(int y) const { return &rgb_[size_t(y) * width_ * 3]; }

    void Fill(int x0, int y0, int x1, int y1, Colour c) {
        // Fills the half-open rectangle [x0,x1) x [y0,y1), clipped to the canvas, so part or all
        // of it may lie outside.
        for (int y = std::max(0, y0); y < std::min(height_, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width_, x1); ++x) {
                uint8_t* p = &rgb_[(size_t(y) * width_ + x) * 3];
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
            }
    }
    void Frame(int x0, int y0, int x1, int y1, int thick, Colour c) {
        // Four strips, each thick pixels wide, all inside the rectangle's edges.
        Fill(x0, y0, x1, y0 + thick, c);
        Fill(x0, y1 - thick, x1, y1, c);
        Fill(x0, y0, x0 + thick, y1, c);
        Fill(x1 - thick, y0, x1, y1, c);
    }
    void Text(int x, int y, int scale, const std::string& text, Colour c) {
        for (char ch : text) {
            // Glyphs are 5x7 bitmaps with bit 0x10 as the leftmost column; each set bit paints a
            // scale-by-scale square. A character with no glyph still advances, leaving a gap.
            if (const auto* g = FindGlyph(ch)) {
                for (int r = 0; r < 7; ++r)
                    for (int col = 0; col < 5; ++col)
                        if (g->rows[r] & (0x10 >> col))
                            Fill(x + col * scale, y + r * scale, x + (col + 1) * scale, y + (r + 1) * scale,
                                 c);
            }
            // Advances six columns, five of glyph and one blank; at scale 4 each character takes
            // 24 pixels.
            x += 6 * scale;
        }
    }
    void Ring(int cx, int cy, int radius, int thick, Colour c) {
        for (int y = cy - radius; y <= cy + radius; ++y)
            for (int x = cx - radius; x <= cx + radius; ++x) {
                // Pixels whose squared distance lies between (radius-thick)^2 and radius^2
                // inclusive are painted one at a time through Fill, which does the clipping.
                long d = long(x - cx) * (x - cx) + long(y - cy) * (y - cy);
                if (d <= long(radius) * radius && d >= long(radius - thick) * (radius - thick))
                    Fill(x, y, x + 1, y + 1, c);
            }
    }

  private:
    int width_, height_;
    std::vector<uint8_t> rgb_;
};

Canvas DrawPage(const std::string& id, int page, int pages, int width, int height) {
    // Seeds from the number and page, so each page has its own noise and reruns repeat it; id 1001
    // page 2 gives 131133.
    Canvas c(width, height, static_cast<uint32_t>(std::atoi(id.c_str()) * 131 + page));
    const int u = std::max(1, width / 620);  // drawing unit: 2 pixels on a 1240-pixel page
    // A margin of 30 units: 60 pixels on a 1240-pixel page.
    const int m = 30 * u;
    c.Frame(m, m, width - m, height - m, 2 * u, kRule);
    c.Text(m + 10 * u, m + 12 * u, 3 * u, "FOLIO TAX RECORD #" + id, kInk);
    c.Text(width - m - 110 * u, m + 14 * u, 2 * u,
           "PAGE " + std::to_string(page) + "/" + std::to_string(pages), kInk);
    c.Fill(m, m + 44 * u, width - m, m + 46 * u, kRule);

    const char* labels[] = {"TAXPAYER", "TAX ID", "PERIOD", "AMOUNT DUE",
                            "PAID",     "OFFICE", "DATE",   "REMARKS"};
    int y = m + 60 * u;
    for (int i = 0; i < 8; ++i, y += 26 * u) {
        c.Text(m + 10 * u, y, 2 * u, labels[i], kInk);
        // Row 1 is built from the id and page, so id 1001 page 1 gives 91, 1001, 0 and 714, that
        // is 9110010714; the other rows hold a number below 99991 from the id, page and row, with
        // .00 on AMOUNT DUE and PAID.
        std::string value =
            i == 1 ? "91" + id + "0" + std::to_string(700 + page * 13 + i)
                   : std::to_string((std::atoi(id.c_str()) * 37 + page * 101 + i * 7919) % 99991) +
                         (i == 3 || i == 4 ? ".00" : "");
        c.Text(m + 150 * u, y, 2 * u, value, kInk);
        c.Fill(m + 140 * u, y + 18 * u, width - m - 10 * u, y + 19 * u, kRule);
    }
    // After the loop y is m+268u, the bottom of the eighth field, where the divider between labels
    // and values ends.
    c.Fill(m + 135 * u, m + 50 * u, m + 136 * u, y, kRule);

    // A ruled table of figures.
    const int top = y + 20 * u;
    // Rows fill the height left above the stamp zone, with at least 3; for 1240x1754, u=2, m=60
    // and top=636, so (1754-636-60-220)/44 gives 19 rows.
    const int rows = std::max(3, (height - top - m - 110 * u) / (22 * u));
    const int columns = 5;
    const int left = m + 10 * u;
    // Five equal columns across the frame, less 10 units on each side: 1080/5 = 216 pixels on a
    // 1240-pixel page.
    const int cell = (width - 2 * m - 20 * u) / columns;
    for (int r = 0; r <= rows; ++r)
        c.Fill(left, top + r * 22 * u, left + columns * cell, top + r * 22 * u + u, kRule);
    for (int k = 0; k <= columns; ++k)
        c.Fill(left + k * cell, top, left + k * cell + u, top + rows * 22 * u, kRule);
    // Row 0 labels the columns COL A to COL E; the other rows hold figures below 10000 from the
    // row, column and page.
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < columns; ++k)
            c.Text(left + k * cell + 6 * u, top + r * 22 * u + 6 * u, 2 * u,
                   r == 0 ? std::string("COL ") + char('A' + k)
                          : std::to_string((r * 977 + k * 131 + page * 17) % 10000),
                   kInk);

    // Places the stamp in the lower right corner: on 1240x1754 it is centred at 1020,1554 with
    // radius 120 and a ring 8 pixels wide.
    const int cx = width - m - 80 * u, cy = height - m - 70 * u;
    c.Ring(cx, cy, 60 * u, 4 * u, kStamp);
    c.Text(cx - 47 * u, cy - 7 * u, 2 * u, "RECEIVED", kStamp);
    return c;
}

// The weights 77+150+29 sum to 256, so the shift divides by their total and white 255,255,255
// stays 255.
uint8_t Grey(const uint8_t* p) { return static_cast<uint8_t>((p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8); }

bool WriteJpeg(const Canvas& c, const std::string& path, bool grey) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    // The standard libjpeg error manager ends the process on a fatal error, so the only failures
    // returned are from opening and closing the file.
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = static_cast<JDIMENSION>(c.width());
    info.image_height = static_cast<JDIMENSION>(c.height());
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // jpeg_set_defaults reads the input colour space, which is why input_components and
    // in_color_space are set before it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    // Density unit 1 is dots per inch, so the pages declare 150 dpi like the TIFF ones.
    info.density_unit = 1;
    info.X_density = info.Y_density = 150;
    jpeg_start_compress(&info, TRUE);
    // Sized for RGB; the grey path fills only the first width bytes.
    std::vector<uint8_t> line(size_t(c.width()) * 3);
    while (info.next_scanline < info.image_height) {
        const uint8_t* src = c.row(static_cast<int>(info.next_scanline));
        if (grey) {
            for (int x = 0; x < c.width(); ++x) line[x] = Grey(src + 3 * x);
        } else {
            std::memcpy(line.data(), src, line.size());
        }
        JSAMPROW rows[1] = {line.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The fclose result is returned, so a failed final flush counts as a failed write.
    return std::fclose(out) == 0;
}

bool WriteTiff(const Canvas& c, const std::string& path, bool bilevel) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(c.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(c.height()));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bilevel ? 1 : 8));
    // Bilevel pages use min-is-white, so a 1 bit is black, matching the packing below.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, bilevel ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The G4 page goes in a single strip, and grey LZW pages go in strips of 16 rows.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, bilevel ? uint32_t(c.height()) : uint32_t(16));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 150.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 150.0f);
    // Bilevel uses one bit per pixel rounded up to whole bytes, so 1240 pixels give 155 bytes;
    // grey uses one byte per pixel.
    std::vector<uint8_t> line(bilevel ? size_t(c.width() + 7) / 8 : size_t(c.width()));
    bool ok = true;
    for (int y = 0; y < c.height() && ok; ++y) {
        // Cleared every row because the bilevel path only sets bits.
        std::fill(line.begin(), line.end(), 0);
        const uint8_t* src = c.row(y);
        for (int x = 0; x < c.width(); ++x) {
            uint8_t g = Grey(src + 3 * x);
            if (!bilevel)
                line[x] = g;
            else if (g < 160)
                line[x / 8] |= static_cast<uint8_t>(0x80 >> (x & 7));  // 1 = black
        }
        // TIFFWriteScanline returns 1 on success; the first failure ends the loop and decides the
        // result.
        ok = TIFFWriteScanline(tif, line.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tif);
    return ok;
}

enum class Kind { ColourJpeg, GreyJpeg, GreyTiff, BilevelTiff };

bool WriteDocument(const std::filesystem::path& root, const std::string& id, int pages, int width, int height,
                   Kind kind) {
    std::filesystem::path folder = root / id;
    std::error_code ec;
    // Removes any earlier copy so old pages do not remain; errors from removal and creation are
    // left for the page writes to report.
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
    for (int p = 1; p <= pages; ++p) {
        Canvas page = DrawPage(id, p, pages, width, height);
        char name[32];
        bool tiff = kind == Kind::GreyTiff || kind == Kind::BilevelTiff;
        // Two-digit names p01, p02 and so on keep name order equal to page order up to 99 pages.
        std::snprintf(name, sizeof name, "p%02d.%s", p, tiff ? "tif" : "jpg");
        std::string path = (folder / name).string();
        bool ok = tiff ? WriteTiff(page, path, kind == Kind::BilevelTiff)
                       : WriteJpeg(page, path, kind == Kind::GreyJpeg);
        if (!ok) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Only two forms are accepted: DIR alone, or DIR with three option-value pairs.
    if (argc != 2 && argc != 8) {
        std::fprintf(stderr, "usage: make_sample_documents DIR [--document ID --pages N --size WxH]\n");
        return 2;
    }
    std::filesystem::path root = argv[1];
    if (argc == 8) {
        int width = 0, height = 0;
        // Both numbers must parse and lie in 64..20000.
        if (std::sscanf(argv[7], "%dx%d", &width, &height) != 2 || width < 64 || height < 64 ||
            width > 20000 || height > 20000) {
            std::fprintf(stderr, "bad size %s\n", argv[7]);
            return 2;
        }
        // Arguments are read by position: the ID from argv[3], the page count from argv[5], the
        // size from argv[7]; the option words are not compared, and a page count of 0 or less
        // leaves an empty folder.
        return WriteDocument(root, argv[3], std::atoi(argv[5]), width, height, Kind::ColourJpeg) ? 0 : 1;
    }
    // The records are written in order, and && stops at the first one that fails.
    bool ok = WriteDocument(root, "1001", 3, 1240, 1754, Kind::ColourJpeg) &&
              WriteDocument(root, "1002", 2, 1240, 1754, Kind::GreyTiff) &&
              WriteDocument(root, "1003", 2, 1240, 1754, Kind::BilevelTiff) &&
              WriteDocument(root, "1004", 1, 1240, 1754, Kind::GreyJpeg);
    return ok ? 0 : 1;
}
