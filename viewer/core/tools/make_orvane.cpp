// Draws the watermark picture orvane.jpg: a 400 x 100 white field with
// "ORVANE" in large light-grey block letters and "FOLIO" small beneath it.
// Averaged into a page it leaves white paper light and the mark faint.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 100;
constexpr unsigned char kPaper = 255;
// The only two shades drawn are 255 for the paper and this grey for the letters.
constexpr unsigned char kInk = 215;

// 5 x 7 glyphs, one row per byte, leftmost pixel in bit 4.
struct Glyph {
    char letter;
    unsigned char rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}}, {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}}, {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
};

// A linear search. A letter missing from the table gives nullptr.
const Glyph* Find(char letter) {
    for (const Glyph& g : kGlyphs)
        if (g.letter == letter) return &g;
    return nullptr;
}

void DrawText(std::vector<unsigned char>& gray, const char* text, int scale, int top) {
    // Each cell is five glyph columns plus one blank, scaled, and the width drops the blank after
    // the last letter. For "ORVANE" at scale 8: advance 48, width 6 * 48 - 8 = 280, left (400 -
    // 280) / 2 = 60.
    const int advance = 6 * scale;
    const int width = static_cast<int>(std::strlen(text)) * advance - scale;
    int left = (kWidth - width) / 2;
    for (const char* p = text; *p != '\0'; ++p, left += advance) {
        const Glyph* g = Find(*p);
        // An unknown letter draws nothing but still advances, since the loop step moves left.
        if (g == nullptr) continue;
        // Each glyph bit becomes a scale x scale block: y / scale picks the glyph row and x /
        // scale picks the bit. Nothing is bounds-checked, so the text, scale and top must fit the
        // 400 x 100 field.
        for (int y = 0; y < 7 * scale; ++y)
            for (int x = 0; x < 5 * scale; ++x)
                if (g->rows[y / scale] & (0x10 >> (x / scale))) gray[(top + y) * kWidth + left + x] = kInk;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_orvane OUTPUT.jpg\n");
        return 2;
    }
    std::vector<unsigned char> gray(kWidth * kHeight, kPaper);
    // The large word covers rows 10 to 65. FOLIO at scale 2 covers rows 76 to 89, from column 171.
    DrawText(gray, "ORVANE", 8, 10);
    DrawText(gray, "FOLIO", 2, 76);

    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The standard libjpeg error manager handles encoder failures. jpeg_set_defaults below needs
    // in_color_space to be set first.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // Quality 92, with TRUE forcing baseline-compatible quantisation tables.
    jpeg_set_quality(&info, 92, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(kWidth * 3);
    while (info.next_scanline < info.image_height) {
        const unsigned char* g = &gray[info.next_scanline * kWidth];
        // Each grey row is widened to equal RGB triples, because the encoder is told it gets three
        // components.
        for (int x = 0; x < kWidth; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = g[x];
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // A failing fclose, such as one from a failed final flush, makes the exit status 1.
    return std::fclose(out) == 0 ? 0 : 1;
}
