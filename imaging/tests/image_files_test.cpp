// Opening and saving image files through the library: type by first bytes
// or extension, scanner TIFF routing, the marker trailer, resolution, bilevel
// normalisation, frames and HandleNum.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "frame/last_error.hpp"
#include "scanwrap.h"
#include "test_support.hpp"

namespace pixmill::test {
namespace {

// Kit fixtures come from the external image library; pixmill fixtures cover formats the kit set
// lacks.
const std::string kKit = std::string(FOLIO_FIXTURES) + "/kit/";
const std::string kOwn = std::string(FOLIO_FIXTURES) + "/pixmill/";

// Opens with room for `slots` handles; frees every handle it got.
struct Opened {
    // The open call's return value: 1 for a single frame, the frame count for multi-frame files,
    // -1 on failure.
    int result = 0;
    PXMFileInfo info{};
    // Every slot is wrapped, null or not, so each handle the open filled is freed when the Opened
    // goes away.
    std::vector<folio::UniqueHandle> handles;
    std::string error;
};
Opened Open(const std::string& path, int slots = 1, int handleNum = -1) {
    Opened o;
    // At least one slot is allocated, so the pointer passed is never null even when `slots` is 0.
    std::vector<FolioHandle> raw(size_t(std::max(1, slots)), nullptr);
    o.result = PXMOpenImageFile(path.c_str(), &o.info, raw.data(), handleNum < 0 ? slots : handleNum);
    // Read at once, because any later library call replaces the text, and a success empties it.
    o.error = PXMGetLastErrorInfo();
    for (FolioHandle h : raw) o.handles.emplace_back(h);
    return o;
}

TEST(OpenImageFile, TypeCodesOfEachFormat) {
    struct Case {
        std::string path;
        int type;
    };
    // Both WMF variants, with and without the placeable header, report the same type code.
    const Case cases[] = {
        {kKit + "bmp_24.bmp", PXM_TYPE_BMP},
        {kKit + "gif_8.gif", PXM_TYPE_GIF},
        {kKit + "jpeg_progressive.jpg", PXM_TYPE_JPEG},
        {kKit + "png_rgb.png", PXM_TYPE_PNG},
        {kKit + "tiff_lzw_rgb.tif", PXM_TYPE_TIFF},
        {kKit + "pcx_24.pcx", PXM_TYPE_PCX},
        {kOwn + "tga-24.tga", PXM_TYPE_TGA},
        {kOwn + "ras-24.ras", PXM_TYPE_RAS},
        {kOwn + "source.ppm", PXM_TYPE_PNM},
        {kOwn + "source.pgm", PXM_TYPE_PNM},
        {kOwn + "pgx-gray.pgx", PXM_TYPE_PGX},
        {kOwn + "wmf-placeable.wmf", PXM_TYPE_WMF},
        {kOwn + "wmf-plain.wmf", PXM_TYPE_WMF},
        {kOwn + "j2k-rgb.j2k", PXM_TYPE_J2K},
    };
    for (const auto& c : cases) {
        Opened o = Open(c.path);
        EXPECT_EQ(o.result, 1) << c.path << ": " << o.error;
        EXPECT_EQ(o.info.imageType, c.type) << c.path;
        EXPECT_TRUE(o.handles[0]) << c.path;
        EXPECT_EQ(o.error, "") << c.path;
    }
}

TEST(OpenImageFile, ZeroWordFilesGoByTheLowerCasedExtension) {
    ScratchFolder folder;
    auto icon = ReadFile(kKit + "ico_two.ico");
    WriteFile(folder.Path("PAGE.ICO"), icon);
    Opened o = Open(folder.Path("PAGE.ICO"));
    // The icon file holds two images, so the result is only required to be at least 1.
    EXPECT_GE(o.result, 1) << o.error;
    EXPECT_EQ(o.info.imageType, PXM_TYPE_ICO);

    auto tga = ReadFile(kOwn + "tga-24.tga");
    // The TGA starts with two zero bytes, which sends the open to the extension rule.
    ASSERT_EQ(tga[0], 0);
    ASSERT_EQ(tga[1], 0);
    WriteFile(folder.Path("page.Tga"), tga);
    // The extension is lower-cased first, so ".Tga" matches.
    EXPECT_EQ(Open(folder.Path("page.Tga")).info.imageType, PXM_TYPE_TGA);
    WriteFile(folder.Path("page.tga.bak"), tga);
    // Only the part after the last dot counts; "bak" is unknown, so the open returns -1 with
    // C1002.
    Opened refused = Open(folder.Path("page.tga.bak"));
    EXPECT_EQ(refused.result, -1);
    EXPECT_EQ(refused.error, kC1002UnsupportedFormat);

    // A single 0x42 byte, or text with no known first bytes, is refused as unsupported.
    WriteFile(folder.Path("one.bmp"), {0x42});
    EXPECT_EQ(Open(folder.Path("one.bmp")).error, kC1002UnsupportedFormat);
    WriteFile(folder.Path("words.txt"), {'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(Open(folder.Path("words.txt")).error, kC1002UnsupportedFormat);
}

TEST(OpenImageFile, MissingFileGivesTheFileLayerMessage) {
    Opened o = Open("/nonexistent/folder/page.jpg");
    EXPECT_EQ(o.result, -1);
    // The error is the system's text for a missing file, not a library C-code.
    EXPECT_EQ(o.error, std::strerror(ENOENT));
    EXPECT_FALSE(o.handles[0]);
}

TEST(OpenImageFile, JfifJpegTravelsThroughTheScannerConverterAndKeepsItsResolution) {
    const std::string temp = std::filesystem::temp_directory_path().string();
    // Counts entries in the temp folder whose names start with "Pixmill_Temp"; rfind at position 0
    // is a prefix test.
    auto countTemporaries = [&] {
        int n = 0;
        for (auto& entry : std::filesystem::directory_iterator(temp))
            n += entry.path().filename().string().rfind("Pixmill_Temp", 0) == 0;
        return n;
    };
    const int before = countTemporaries();
    Opened o = Open(kKit + "jpeg_200dpi.jpg");
    ASSERT_EQ(o.result, 1) << o.error;
    EXPECT_EQ(o.info.imageType, PXM_TYPE_JPEG);
    EXPECT_EQ(o.info.frameCount, 1);
    // The file's 200 dpi comes back as 7874 pixels per metre after the scanner conversion.
    EXPECT_EQ(Header(o.handles[0].get()).xPelsPerMeter, 7874);
    PXMImgInfo info{};
    ASSERT_EQ(PXMGetImgInfo(o.handles[0].get(), &info), 1);
    EXPECT_EQ(info.xDPI, 200);
    // Equal counts before and after show that the converter's temporary file was deleted.
    EXPECT_EQ(countTemporaries(), before) << "the temporary JPEG is left behind";
}

TEST(OpenImageFile, HandleNumLimitsTheFramesFilled) {
    struct Case {
        int handleNum, result, filled;
        const char* error;
    };
    // The TIFF has 3 frames and 5 slots are always offered. HandleNum 2 fills 2 slots, still
    // returns 3 and sets C1016. HandleNum 0 behaves like 1.
    const Case cases[] = {
        {1, 1, 1, ""},
        {2, 3, 2, "error C1016:  'HandleNum' is small than image Frame"},
        {5, 3, 3, ""},
        {0, 1, 1, ""},
    };
    for (const auto& c : cases) {
        Opened o = Open(kKit + "tiff_pages.tif", 5, c.handleNum);
        EXPECT_EQ(o.result, c.result) << c.handleNum;
        EXPECT_EQ(o.error, c.error) << c.handleNum;
        EXPECT_EQ(o.info.frameCount, 3);
        int filled = 0;
        for (auto& h : o.handles) filled += bool(h);
        EXPECT_EQ(filled, c.filled) << c.handleNum;
    }
    // Later frames take the first frame's resolution.
    Opened all = Open(kKit + "tiff_pages.tif", 3);
    ASSERT_EQ(all.result, 3);
    // Later frames copy the first frame's resolution; frame 3 stays 8-bit.
    EXPECT_EQ(Header(all.handles[2].get()).xPelsPerMeter, Header(all.handles[0].get()).xPelsPerMeter);
    EXPECT_EQ(Header(all.handles[2].get()).bitCount, 8);
}

TEST(OpenImageFile, BilevelPicturesStartingWithWhiteAreInverted) {
    Opened o = Open(kKit + "bmp_1_white_first.bmp");
    ASSERT_EQ(o.result, 1) << o.error;
    auto bytes = Bytes(o.handles[0].get());
    // Table: black then white; the reserved bytes keep their inverted value.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 40, bytes.begin() + 48),
              (std::vector<uint8_t>{0, 0, 0, 255, 255, 255, 255, 255}));
    // The picture looks the same: compare with the kit's own reading.
    {
        auto file = ReadFile(kKit + "bmp_1_white_first.bmp");
        // The pixel offset is read from bytes 10–11 of the BMP file header, little-endian.
        const size_t pixelOffset = file[10] | file[11] << 8;
        // For width 37 at 1 bit, (37 + 31) / 32 × 4 gives rows of 8 bytes, compared over all 23
        // rows.
        const size_t rowBytes = (37 + 31) / 32 * 4;
        for (size_t i = 0; i < rowBytes * 23; ++i)
            ASSERT_EQ(bytes[48 + i], uint8_t(~file[pixelOffset + i])) << i;
    }
}

TEST(OpenImageFile, OnlyBilevelTablesOfInverseEntriesAreTurnedRound) {
    struct Case {
        const char* file;
        std::vector<uint8_t> table;  // the handle's two entries after the open
        bool inverted;
    };
    const Case cases[] = {
        {"bmp_1_blue_yellow.bmp", {0, 255, 255, 255, 255, 0, 0, 255}, true},  // each other's inverse
        {"bmp_1_blue_black.bmp", {255, 0, 0, 0, 0, 0, 0, 0}, false},          // left as decoded
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Opened o = Open(kKit + c.file);
        ASSERT_EQ(o.result, 1) << o.error;
        auto bytes = Bytes(o.handles[0].get());
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 40, bytes.begin() + 48), c.table);
        auto file = ReadFile(kKit + c.file);
        const size_t pixelOffset = file[10] | file[11] << 8;
        for (size_t i = 0; i < 4 * 4; ++i)
            ASSERT_EQ(bytes[48 + i], c.inverted ? uint8_t(~file[pixelOffset + i]) : file[pixelOffset + i])
                << i;
    }
}

TEST(OpenImageFile, OnlyTiffAndJpegFilesCanTakeTheScannerPath) {
    // Both hold "JFIF" near their start, which the scanner converter looks for.
    struct Case {
        const char* file;
        int type, width;
    };
    const Case cases[] = {{"png_exif_thumbnail.png", PXM_TYPE_PNG, 37},
                          {"bmp_jfif_bytes.bmp", PXM_TYPE_BMP, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The scanner check accepts both files, yet each is still decoded by its own format.
        ASSERT_EQ(IsScanwrap((kKit + c.file).c_str()), 1);
        Opened o = Open(kKit + c.file);
        ASSERT_EQ(o.result, 1) << o.error;
        EXPECT_EQ(o.info.imageType, c.type);
        EXPECT_EQ(Header(o.handles[0].get()).width, c.width);
        EXPECT_EQ(Header(o.handles[0].get()).bitCount, 24);
    }
    // The BMP's own pixels, not a decode of what follows the letters.
    Opened bmp = Open(kKit + "bmp_jfif_bytes.bmp");
    auto file = ReadFile(kKit + "bmp_jfif_bytes.bmp");
    auto bytes = Bytes(bmp.handles[0].get());
    // A 24-bit BMP has no colour table, so the handle bytes after its 40-byte header equal the
    // file bytes after its 54 header bytes.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 40, bytes.end()),
              std::vector<uint8_t>(file.begin() + 54, file.end()));
}

TEST(SaveImageToFile, MarkedJpegAndPlainJpegTypes) {
    ScratchFolder folder;
    Opened source = Open(kOwn + "source.ppm");
    ASSERT_EQ(source.result, 1);
    PXMFileInfo info{};
    info.jpegQuality = 90;
    info.imageType = PXM_TYPE_MARKED_JPEG;
    ASSERT_EQ(PXMSaveImageToFile(source.handles[0].get(), folder.Path("marked.jpg").c_str(), &info), 1);
    EXPECT_EQ(PXMGetLastErrorInfo(), std::string());
    // The marked file must still decode as a valid JPEG.
    EXPECT_EQ(RunShell("djpeg '" + folder.Path("marked.jpg") + "' > /dev/null 2>&1"), 0);
    EXPECT_EQ(Open(folder.Path("marked.jpg")).info.imageType, PXM_TYPE_MARKED_JPEG);

    info.imageType = PXM_TYPE_JPEG;
    ASSERT_EQ(PXMSaveImageToFile(source.handles[0].get(), folder.Path("plain.jpg").c_str(), &info), 1);
    EXPECT_EQ(Open(folder.Path("plain.jpg")).info.imageType, PXM_TYPE_JPEG);
    // The trailer is 29 bytes behind an otherwise identical JPEG.
    EXPECT_EQ(ReadFile(folder.Path("marked.jpg")).size(), ReadFile(folder.Path("plain.jpg")).size() + 29);
}

TEST(SaveImageToFile, ScannerTiffTypeWrapsTheJpeg) {
    ScratchFolder folder;
    Opened source = Open(kOwn + "source.ppm");
    PXMFileInfo info{};
    info.jpegQuality = 80;
    info.imageType = PXM_TYPE_SCANNER_TIFF;
    ASSERT_EQ(PXMSaveImageToFile(source.handles[0].get(), folder.Path("scan.tif").c_str(), &info), 1);
    auto bytes = ReadFile(folder.Path("scan.tif"));
    ASSERT_GT(bytes.size(), 768u);
    // The file starts with the little-endian TIFF signature.
    EXPECT_EQ(std::memcmp(bytes.data(), "II*\0", 4), 0);
    // JFIF sits 6 bytes into a JFIF stream, so the wrapped JPEG begins at offset 768.
    EXPECT_EQ(std::memcmp(bytes.data() + 774, "JFIF", 4), 0);
    Opened back = Open(folder.Path("scan.tif"));
    ASSERT_EQ(back.result, 1) << back.error;
    // Reopening unwraps the TIFF and reports plain JPEG, at the source's width of 13.
    EXPECT_EQ(back.info.imageType, PXM_TYPE_JPEG);
    EXPECT_EQ(Header(back.handles[0].get()).width, 13);
}

TEST(SaveImageToFile, RefusedTypesAndArguments) {
    ScratchFolder folder;
    Opened source = Open(kOwn + "source.ppm");
    PXMFileInfo info{};
    // None of these type codes can be saved; each is refused with C1002.
    for (int type : {0, 9, 10, 12, 13, 19}) {
        info.imageType = uint16_t(type);
        EXPECT_EQ(PXMSaveImageToFile(source.handles[0].get(), folder.Path("x").c_str(), &info), 0) << type;
        EXPECT_STREQ(PXMGetLastErrorInfo(), kC1002UnsupportedFormat);
    }
    info.imageType = PXM_TYPE_BMP;
    // The handle is checked before the info pointer.
    EXPECT_EQ(PXMSaveImageToFile(nullptr, folder.Path("x").c_str(), &info), 0);
    EXPECT_STREQ(PXMGetLastErrorInfo(), kC1001NullHandle);
    EXPECT_EQ(PXMSaveImageToFile(source.handles[0].get(), folder.Path("x").c_str(), nullptr), 0);
    EXPECT_STREQ(PXMGetLastErrorInfo(), kC1012ImageInfoNull);
    // A target that cannot be written gives the kit's text.
    EXPECT_EQ(PXMSaveImageToFile(source.handles[0].get(), "/nonexistent/x.bmp", &info), 0);
    // The text here comes from the image kit, so only its being non-empty is checked.
    EXPECT_STRNE(PXMGetLastErrorInfo(), "");
}

TEST(SaveImageToFile, EverySaveableTypeOpensAgainAsItself) {
    ScratchFolder folder;
    Opened source = Open(kOwn + "source.ppm");
    const std::pair<int, const char*> types[] = {
        {PXM_TYPE_BMP, "bmp"}, {PXM_TYPE_PNG, "png"}, {PXM_TYPE_TIFF, "tif"},
        {PXM_TYPE_TGA, "tga"}, {PXM_TYPE_PCX, "pcx"}, {PXM_TYPE_PNM, "ppm"},
        {PXM_TYPE_RAS, "ras"}, {PXM_TYPE_J2K, "j2k"}, {PXM_TYPE_PGX, "pgx"}};
    for (auto [type, extension] : types) {
        PXMFileInfo info{};
        info.imageType = uint16_t(type);
        // Quality is set for every type; types that don't use it are expected to ignore it.
        info.jpegQuality = 100;
        std::string path = folder.Path(std::string("page.") + extension);
        ASSERT_EQ(PXMSaveImageToFile(source.handles[0].get(), path.c_str(), &info), 1)
            << extension << ": " << PXMGetLastErrorInfo();
        Opened back = Open(path);
        EXPECT_EQ(back.result, 1) << extension << ": " << back.error;
        // Each saved file must reopen with the same type code it was saved as.
        EXPECT_EQ(back.info.imageType, type) << extension;
    }
}

TEST(SaveMultiImageToFile, PagesOfOneTiff) {
    ScratchFolder folder;
    Opened pages = Open(kKit + "tiff_pages.tif", 3);
    ASSERT_EQ(pages.result, 3);
    FolioHandle handles[3] = {pages.handles[0].get(), pages.handles[1].get(), pages.handles[2].get()};
    PXMFileInfo info{};
    info.imageType = PXM_TYPE_TIFF;
    info.frameCount = 3;
    const std::string path = folder.Path("pages.tif");
    ASSERT_EQ(PXMSaveMultiImageToFile(handles, path.c_str(), &info), 1) << PXMGetLastErrorInfo();
    EXPECT_EQ(Open(path, 3).result, 3);
    // tiffinfo must find exactly three directories, i.e. three pages.
    EXPECT_EQ(RunShell("tiffinfo '" + path + "' 2>/dev/null | grep -c 'TIFF Directory' | grep -qx 3"), 0);

    info.imageType = PXM_TYPE_JPEG;
    // Only TIFF can hold several pages; other types are refused with C1002.
    EXPECT_EQ(PXMSaveMultiImageToFile(handles, path.c_str(), &info), 0);
    EXPECT_STREQ(PXMGetLastErrorInfo(), kC1002UnsupportedFormat);
    info.imageType = PXM_TYPE_TIFF;
    EXPECT_EQ(PXMSaveMultiImageToFile(nullptr, path.c_str(), &info), 0);
    EXPECT_STREQ(PXMGetLastErrorInfo(), kC1001NullHandle);
    EXPECT_EQ(PXMSaveMultiImageToFile(handles, "/nonexistent/pages.tif", &info), 0);
    // An unwritable path gives the library's own C1013 text, not the kit's.
    EXPECT_STREQ(PXMGetLastErrorInfo(), "error C1013:  create file fail");
    // A bad page: nothing is created.
    FolioHandle withNull[2] = {handles[0], nullptr};
    info.frameCount = 2;
    // Pages are checked before the file is created, so a null page leaves no file behind.
    EXPECT_EQ(PXMSaveMultiImageToFile(withNull, folder.Path("none.tif").c_str(), &info), 0);
    EXPECT_FALSE(std::filesystem::exists(folder.Path("none.tif")));
}

}  // namespace
}  // namespace pixmill::test
