// The image file access library through its C interface: type recognition,
// the scanner TIFF detour, bilevel normalisation, saving every file type and
// every outcome text.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "folio/dib.hpp"
#include "folio/handle.hpp"
#include "imagekit/image.hpp"
#include "picgate.h"
#include "scanwrap.h"

namespace fs = std::filesystem;

namespace {

std::string Fixture(const std::string& name) { return std::string(FOLIO_FIXTURES) + "/kit/" + name; }

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector, so a
    // comparison with it fails instead of crashing.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Runs a shell command with its stderr thrown away and returns everything it wrote to stdout; an
// empty vector when the pipe cannot be opened.
std::vector<uint8_t> RunTool(const std::string& command) {
    std::vector<uint8_t> out;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.insert(out.end(), buffer, buffer + n);
    pclose(pipe);
    return out;
}

std::vector<uint8_t> MagickRgb(const std::string& path) {
    // ImageMagick's own decoding of the first frame ("[0]") as 8-bit RGB triplets, rows top-down.
    // It is the independent reference that every loaded or saved picture is compared against.
    return RunTool("convert '" + path + "[0]' -depth 8 rgb:-");
}

// The picture of a DIB handle as RGB rows top-down.
std::vector<uint8_t> HandleRgb(FolioHandle dib) {
    imagekit::Image image;
    if (!image.CreateFromHandle(dib)) return {};
    const imagekit::Picture& p = image.picture();
    std::vector<uint8_t> rgb;
    // Picture rows are stored bottom-up, so walking y from height - 1 down to 0 yields top-down
    // rows in the same order as MagickRgb.
    for (int32_t y = p.height - 1; y >= 0; --y)
        for (int32_t x = 0; x < p.width; ++x) {
            const uint8_t* row = p.row(y);
            if (p.bitCount == 24) {
                // 24-bit pixels are stored blue, green, red, so the three bytes are reversed into
                // RGB order.
                rgb.insert(rgb.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
                continue;
            }
            // Palette index of pixel x: 8-bit takes one byte; 4-bit takes the high nibble for even
            // x and the low nibble for odd x; 1-bit puts the leftmost pixel in bit 7. For example,
            // x = 10 reads byte 1 shifted right by 5.
            int index = p.bitCount == 8   ? row[x]
                        : p.bitCount == 4 ? ((x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4)
                                          : (row[x / 8] >> (7 - x % 8)) & 1;
            const auto& q = p.palette[size_t(index)];
            rgb.insert(rgb.end(), {q.red, q.green, q.blue});
        }
    return rgb;
}

// The header is copied out while the lock is held, and the lock is released when the function
// returns.
folio::dib::InfoHeader HeaderOf(FolioHandle dib) {
    folio::HandleLock lock(dib);
    return folio::dib::ReadHeader(lock.data());
}

// Each test runs with its own TMPDIR, so temporary files can be counted.
class Picgate : public testing::Test {
  protected:
    // Each test gets a unique folder from mkdtemp, with a "tmp" subfolder that TMPDIR points at.
    // The old TMPDIR value, and whether it was set at all, are kept so that TearDown can restore
    // it exactly.
    void SetUp() override {
        char pattern[] = "/tmp/picgate-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        tmp_ = folder_ + "/tmp";
        fs::create_directory(tmp_);
        const char* old = std::getenv("TMPDIR");
        oldTmp_ = old != nullptr ? old : "";
        hadTmp_ = old != nullptr;
        setenv("TMPDIR", tmp_.c_str(), 1);
    }
    void TearDown() override {
        if (hadTmp_)
            setenv("TMPDIR", oldTmp_.c_str(), 1);
        else
            unsetenv("TMPDIR");
        // Removes the test's folder along with every file the test wrote there.
        fs::remove_all(folder_);
    }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    bool TempFolderIsEmpty() const { return fs::is_empty(tmp_); }

    std::string folder_, tmp_, oldTmp_;
    bool hadTmp_ = false;
};

// Fields in aggregate order, with quality 80 and encode option 0 unless given. Save reads the file
// type, encode option and JPEG quality from them.
ImageFileOptions Options(int32_t type, int32_t quality = 80, uint32_t option = 0) {
    return ImageFileOptions{16, type, option, quality};
}

}  // namespace

// Each fixture must load with the expected bit depth, match ImageMagick pixel for pixel, and leave
// no temporary file behind.
TEST_F(Picgate, LoadsEveryTypeByItsFirstTwoBytes) {
    struct Case {
        const char* file;
        int bitCount;
        int tolerance;
    } cases[] = {{"bmp_24.bmp", 24, 0},   {"gif_8.gif", 8, 0},    {"jpeg_200dpi.jpg", 24, 0},
                 {"png_rgb.png", 24, 0},  {"ico_4bit.ico", 4, 0}, {"tiff_lzw_rgb.tif", 24, 0},
                 {"tiff_msb.tif", 24, 0}, {"pcx_24.pcx", 24, 0},  {"png_gray8.png", 8, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        folio::UniqueHandle dib(LoadImageFromFile(Fixture(c.file).c_str()));
        ASSERT_TRUE(dib) << GetLastErrorMsg();
        EXPECT_STREQ(GetLastErrorMsg(), "load image succeed");
        EXPECT_EQ(HeaderOf(dib.get()).bitCount, c.bitCount);
        EXPECT_EQ(HandleRgb(dib.get()), MagickRgb(Fixture(c.file)));
    }
    EXPECT_TRUE(TempFolderIsEmpty());
}

TEST_F(Picgate, ResolutionReachesTheHandleInPixelsPerMetre) {
    folio::UniqueHandle dib(LoadImageFromFile(Fixture("jpeg_200dpi.jpg").c_str()));
    ASSERT_TRUE(dib);
    // 200 dpi ÷ 0.0254 metres per inch ≈ 7874.02, which is stored as 7874.
    EXPECT_EQ(HeaderOf(dib.get()).xPelsPerMeter, 7874);
    EXPECT_EQ(HeaderOf(dib.get()).yPelsPerMeter, 7874);
}

TEST_F(Picgate, RefusedFilesGetTheirTexts) {
    auto pcx = ReadBytes(Fixture("pcx_24.pcx"));
    auto unknown = pcx;
    // Only the second byte changes, so the type word becomes 0A 00 while the rest of the file is
    // still valid PCX.
    unknown[1] = 0x00;  // 0A 00: not a type the library knows
    WriteBytes(Path("unknown.pcx"), unknown);
    // The empty file and the one-byte file are both too short for a type word, so Load treats them
    // as an unknown format, not an open error.
    WriteBytes(Path("empty"), {});
    WriteBytes(Path("one"), {0x42});
    WriteBytes(Path("zeros.ico"), std::vector<uint8_t>(64, 0));
    struct Case {
        std::string path;
        const char* text;
    } cases[] = {
        {Path("unknown.pcx"), "unknown file type"},
        {Path("empty"), "unknown file type"},
        {Path("one"), "unknown file type"},
        {Path("missing.bmp"), "file open error!"},
        {folder_, "file open error!"},           // opens, but cannot be read
        {Path("zeros.ico"), "not an icon file"}  // 00 00 goes to the icon codec, which refuses it
    };
    // The folder itself opens with fopen, but reading it sets the stream error, and ReadTypeWord
    // counts that as a file that cannot be opened.
    for (const auto& c : cases) {
        EXPECT_EQ(LoadImageFromFile(c.path.c_str()), nullptr) << c.path;
        EXPECT_STREQ(GetLastErrorMsg(), c.text) << c.path;
    }
    // A null name never reaches fopen; Load reports it as an open error.
    EXPECT_EQ(LoadImageFromFile(nullptr), nullptr);
    EXPECT_STREQ(GetLastErrorMsg(), "file open error!");
}

TEST_F(Picgate, PcxIsRecognisedBy0A05) {
    folio::UniqueHandle dib(LoadImageFromFile(Fixture("pcx_8.pcx").c_str()));
    ASSERT_TRUE(dib) << GetLastErrorMsg();
    EXPECT_EQ(HeaderOf(dib.get()).bitCount, 8);
}

TEST_F(Picgate, JpegWithoutJfifIsLoadedDirectly) {
    // Remove the APP0 (JFIF) segment: the file is then no scanner TIFF candidate.
    auto jpeg = ReadBytes(Fixture("jpeg_200dpi.jpg"));
    // A JPEG starts FF D8 and then the FF E0 marker. The big-endian length at bytes 4 and 5 counts
    // the length bytes themselves, so adding 2 also covers the marker. A length of 16 removes 18
    // bytes starting at offset 2.
    ASSERT_EQ(jpeg[3], 0xE0);
    size_t app0 = size_t(jpeg[4] << 8 | jpeg[5]) + 2;
    jpeg.erase(jpeg.begin() + 2, jpeg.begin() + 2 + std::ptrdiff_t(app0));
    WriteBytes(Path("plain.jpg"), jpeg);
    // The converter no longer takes this file, so Load must pick the JPEG codec by its type word.
    ASSERT_EQ(IsScanwrap(Path("plain.jpg").c_str()), 0);
    folio::UniqueHandle dib(LoadImageFromFile(Path("plain.jpg").c_str()));
    ASSERT_TRUE(dib) << GetLastErrorMsg();
    EXPECT_EQ(HandleRgb(dib.get()), MagickRgb(Fixture("jpeg_200dpi.jpg")));
}

TEST_F(Picgate, ScannerTiffIsLoadedThroughATemporaryJpeg) {
    // Argument order is target TIFF first, then source JPEG; 1 means the conversion succeeded.
    ASSERT_EQ(ConvertJpegtoTiff(Path("scan.tif").c_str(), Fixture("jpeg_200dpi.jpg").c_str()), 1);
    auto bytes = ReadBytes(Path("scan.tif"));
    ASSERT_EQ(bytes[0], 'I');  // starts like an ordinary TIFF
    folio::UniqueHandle dib(LoadImageFromFile(Path("scan.tif").c_str()));
    ASSERT_TRUE(dib) << GetLastErrorMsg();
    EXPECT_STREQ(GetLastErrorMsg(), "load image succeed");
    EXPECT_EQ(HandleRgb(dib.get()), MagickRgb(Fixture("jpeg_200dpi.jpg")));
    // The temporary JPEG used for decoding has been removed again.
    EXPECT_TRUE(TempFolderIsEmpty());
}

TEST_F(Picgate, OnlyTiffAndJpegFilesCanTakeTheScannerPath) {
    // Each holds "JFIF" near its start (a PNG's Exif thumbnail, BMP pixels), so
    // the scanner converter would take it; each must load as its own picture.
    for (const char* file : {"png_exif_thumbnail.png", "bmp_jfif_bytes.bmp"}) {
        SCOPED_TRACE(file);
        // The converter would accept both files. The type-word check in Load keeps them on their
        // own codecs, so they must still match ImageMagick.
        ASSERT_EQ(IsScanwrap(Fixture(file).c_str()), 1);
        folio::UniqueHandle dib(LoadImageFromFile(Fixture(file).c_str()));
        ASSERT_TRUE(dib) << GetLastErrorMsg();
        EXPECT_EQ(HandleRgb(dib.get()), MagickRgb(Fixture(file)));
    }
    // The handle must carry the PNG's own picture width, not anything derived from the embedded
    // JPEG.
    EXPECT_EQ(
        HeaderOf(folio::UniqueHandle(LoadImageFromFile(Fixture("png_exif_thumbnail.png").c_str())).get())
            .width,
        37);
}

// Inversion happens only when entry 0 is white-led and the two palette entries are complements.
// png_gray1 and blue/black must keep their bytes.
TEST_F(Picgate, BilevelWithWhiteFirstIsInverted) {
    struct Case {
        const char* file;
        int format;
        bool inverted;
    } cases[] = {{"bmp_1_white_first.bmp", imagekit::kFormatBmp, true},
                 {"tiff_g4.tif", imagekit::kFormatTiff, true},
                 {"png_gray1.png", imagekit::kFormatPng, false},
                 {"bmp_1_blue_yellow.bmp", imagekit::kFormatBmp, true},   // each other's inverse
                 {"bmp_1_blue_black.bmp", imagekit::kFormatBmp, false}};  // inverting would recolour it
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        imagekit::Image kit;
        // Decoding straight through the kit gives the picture as decoded, without the
        // normalisation that Load applies.
        ASSERT_TRUE(kit.Decode(Fixture(c.file), c.format));
        folio::UniqueHandle asIs(kit.CopyToHandle());
        folio::UniqueHandle dib(LoadImageFromFile(Fixture(c.file).c_str()));
        ASSERT_TRUE(dib);
        folio::HandleLock a(asIs.get()), b(dib.get());
        ASSERT_EQ(a.size(), b.size());
        size_t table = folio::dib::PaletteOffset();
        // Only bytes from the colour table onward may change; the 40-byte header stays put.
        EXPECT_EQ(std::memcmp(a.data(), b.data(), table), 0);  // header untouched
        // Every byte from the table to the end is either fully complemented or untouched, row
        // padding and reserved bytes included.
        for (size_t i = table; i < a.size(); ++i)
            ASSERT_EQ(b.data()[i], c.inverted ? uint8_t(~a.data()[i]) : a.data()[i]) << i;
        // Looks the same; an inverted table's entry 0 has blue byte 0 afterwards.
        EXPECT_EQ(HandleRgb(dib.get()), HandleRgb(asIs.get()));
        EXPECT_EQ(HandleRgb(dib.get()), MagickRgb(Fixture(c.file)));
        if (c.inverted) {
            // Entry 0's blue byte was 0xFF before inversion, so it is 0 afterwards.
            EXPECT_EQ(b.data()[table], 0);
        }
    }
}

// Load normalises only 1-bit pictures, so these handles must be byte-identical to the kit's own
// copy.
TEST_F(Picgate, OtherDepthsAreNeverInverted) {
    for (const char* file : {"bmp_4.bmp", "bmp_8.bmp", "bmp_24.bmp"}) {
        imagekit::Image kit;
        ASSERT_TRUE(kit.Decode(Fixture(file), imagekit::kFormatBmp));
        folio::UniqueHandle asIs(kit.CopyToHandle()), dib(LoadImageFromFile(Fixture(file).c_str()));
        folio::HandleLock a(asIs.get()), b(dib.get());
        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size()), 0) << file;
    }
}

// Saves types 0 to 6 from one 8-bit handle. Type 2 writes JPEG even under a .bmp name, the icon
// starts 00 00, and the handle's bytes must be unchanged afterwards.
TEST_F(Picgate, SavesEveryTypeAndLeavesTheHandleAlone) {
    struct Case {
        int32_t type;
        const char* name;
        const uint8_t magic[2];
        bool lossless;
    } cases[] = {{0, "out.bmp", {'B', 'M'}, true},    {1, "out.tif", {'I', 'I'}, true},
                 {2, "out.bmp", {0xFF, 0xD8}, false},  // JPEG whatever the name says
                 {3, "out.gif", {'G', 'I'}, true},    {4, "out.png", {0x89, 'P'}, true},
                 {5, "out.ico", {0, 0}, true},        {6, "out.pcx", {0x0A, 0x05}, true}};
    folio::UniqueHandle dib(LoadImageFromFile(Fixture("bmp_8.bmp").c_str()));
    ASSERT_TRUE(dib);
    std::vector<uint8_t> before;
    {
        folio::HandleLock lock(dib.get());
        before.assign(lock.data(), lock.data() + lock.size());
    }
    auto expected = HandleRgb(dib.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        std::string path = Path(std::to_string(c.type) + c.name);
        ImageFileOptions options = Options(c.type, 95);
        EXPECT_EQ(SaveImageToFile(dib.get(), path.c_str(), &options), 1);
        // A successful encode leaves the kit's LastError empty, and Save copies that into the
        // outcome text.
        EXPECT_STREQ(GetLastErrorMsg(), "");
        auto bytes = ReadBytes(path);
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes[0], c.magic[0]);
        EXPECT_EQ(bytes[1], c.magic[1]);
        auto rgb = MagickRgb(path);
        // JPEG is lossy, so only its size is checked: the same dimensions give the same number of
        // RGB bytes.
        if (c.lossless)
            EXPECT_EQ(rgb, expected);
        else
            EXPECT_EQ(rgb.size(), expected.size());
    }
    folio::HandleLock lock(dib.get());
    EXPECT_EQ(std::vector<uint8_t>(lock.data(), lock.data() + lock.size()), before);
    // The count is 1, so Save left no lock of its own on the handle.
    EXPECT_EQ(FolioMemLockCount(dib.get()), 1u);  // only our own lock
}

TEST_F(Picgate, OnlyTheLowByteOfTheQualityCounts) {
    folio::UniqueHandle dib(LoadImageFromFile(Fixture("bmp_24.bmp").c_str()));
    // 0x100 + 80 = 336, and masking with 0xFF gives 80 again, so a.jpg and b.jpg must be
    // identical. Quality 20 must give a different file.
    ImageFileOptions plain = Options(2, 80), wide = Options(2, 0x100 + 80), low = Options(2, 20);
    ASSERT_EQ(SaveImageToFile(dib.get(), Path("a.jpg").c_str(), &plain), 1);
    ASSERT_EQ(SaveImageToFile(dib.get(), Path("b.jpg").c_str(), &wide), 1);
    ASSERT_EQ(SaveImageToFile(dib.get(), Path("c.jpg").c_str(), &low), 1);
    EXPECT_EQ(ReadBytes(Path("a.jpg")), ReadBytes(Path("b.jpg")));
    EXPECT_NE(ReadBytes(Path("a.jpg")), ReadBytes(Path("c.jpg")));
}

TEST_F(Picgate, EncodeOptionReachesTheTiffEncoder) {
    folio::UniqueHandle dib(LoadImageFromFile(Fixture("bmp_1_white_first.bmp").c_str()));
    // File type 1 is TIFF, and encode option 3 is passed unchanged to the encoder; tiffinfo must
    // then report Group 3 compression.
    ImageFileOptions g3 = Options(1, 80, 3);
    ASSERT_EQ(SaveImageToFile(dib.get(), Path("g3.tif").c_str(), &g3), 1);
    auto info = RunTool("tiffinfo '" + Path("g3.tif") + "'");
    EXPECT_NE(std::string(info.begin(), info.end()).find("CCITT Group 3"), std::string::npos);
}

TEST_F(Picgate, ScannerTiffIsSavedThroughATemporaryJpeg) {
    folio::UniqueHandle dib(LoadImageFromFile(Fixture("bmp_24.bmp").c_str()));
    ImageFileOptions options = Options(7, 90);
    // Type 7 is encoded to a temporary JPEG and then converted into the target file, which the
    // converter must recognise again when it is loaded back.
    ASSERT_EQ(SaveImageToFile(dib.get(), Path("scan.tif").c_str(), &options), 1);
    EXPECT_STREQ(GetLastErrorMsg(), "save kofax tiff image succeed");
    EXPECT_EQ(IsScanwrap(Path("scan.tif").c_str()), 1);
    folio::UniqueHandle back(LoadImageFromFile(Path("scan.tif").c_str()));
    ASSERT_TRUE(back);
    EXPECT_EQ(HandleRgb(back.get()).size(), HandleRgb(dib.get()).size());
    EXPECT_TRUE(TempFolderIsEmpty());

    // The missing folder makes the conversion fail after the JPEG was written. The failure text is
    // set, and the temporary file must still be gone.
    EXPECT_EQ(SaveImageToFile(dib.get(), Path("no/such/folder/scan.tif").c_str(), &options), 0);
    EXPECT_STREQ(GetLastErrorMsg(), "save kofax tiff image fail");
    EXPECT_TRUE(TempFolderIsEmpty());
}

TEST_F(Picgate, RefusedSavesGetTheirTexts) {
    folio::UniqueHandle dib(LoadImageFromFile(Fixture("bmp_24.bmp").c_str()));
    // 8 and -1 fall outside 0..7 and are refused before any encoding, so no file appears.
    for (int32_t type : {8, -1}) {
        ImageFileOptions options = Options(type);
        EXPECT_EQ(SaveImageToFile(dib.get(), Path("x").c_str(), &options), 0);
        EXPECT_STREQ(GetLastErrorMsg(), "unknown file type");
        EXPECT_FALSE(fs::exists(Path("x")));
    }
    ImageFileOptions jpeg = Options(2);
    // A null handle is refused first, before the options are looked at.
    EXPECT_EQ(SaveImageToFile(nullptr, Path("x").c_str(), &jpeg), 0);
    EXPECT_STREQ(GetLastErrorMsg(), "image handle is null");
    EXPECT_FALSE(fs::exists(Path("x")));
    // Null options are reported with the same text as an out-of-range type.
    EXPECT_EQ(SaveImageToFile(dib.get(), Path("x").c_str(), nullptr), 0);
    EXPECT_STREQ(GetLastErrorMsg(), "unknown file type");

    // The kit's own texts: too large an icon, a block that holds no picture.
    ImageFileOptions ico = Options(5);
    // 300 pixels wide is over the icon codec's 256 limit, and the kit's own text reaches the
    // caller.
    folio::UniqueHandle wide(folio::dib::Create(300, 2, 24));
    EXPECT_EQ(SaveImageToFile(wide.get(), Path("big.ico").c_str(), &ico), 0);
    EXPECT_STREQ(GetLastErrorMsg(), "an icon can be at most 256 × 256 pixels");
    // A zeroed 16-byte block is not a picture: CreateFromHandle fails, and the following Encode
    // reports the reason.
    folio::UniqueHandle junk(FolioMemAlloc(FOLIO_MEM_ZEROINIT, 16));
    EXPECT_EQ(SaveImageToFile(junk.get(), Path("junk.bmp").c_str(), &jpeg), 0);
    EXPECT_STREQ(GetLastErrorMsg(), "the image handle does not hold a usable picture");
}

// Each entry point empties the text before its work, while GetLastErrorMsg only reads it. A
// successful save therefore leaves "" after an earlier failure.
TEST_F(Picgate, EveryCallStartsFromAnEmptyText) {
    EXPECT_EQ(LoadImageFromFile(Path("missing").c_str()), nullptr);
    EXPECT_STREQ(GetLastErrorMsg(), "file open error!");
    EXPECT_STREQ(GetLastErrorMsg(), "file open error!");  // reading does not clear it
    folio::UniqueHandle dib(LoadImageFromFile(Fixture("bmp_4.bmp").c_str()));
    ImageFileOptions bmp = Options(0);
    ASSERT_EQ(SaveImageToFile(dib.get(), Path("ok.bmp").c_str(), &bmp), 1);
    EXPECT_STREQ(GetLastErrorMsg(), "");
}

// Each thread keeps its own outcome text: a load on one thread neither
// overwrites nor empties the text another thread is about to read, and within
// a thread the returned buffer still follows that thread's next call.
TEST_F(Picgate, OutcomeTextIsKeptPerThread) {
    // The barrier orders the threads. The failing thread records its error, then the loading
    // thread loads and reads its text, and only then does the failing thread read its own text
    // again.
    std::barrier step(2);
    std::string failedSeen, loadedSeen, failedAfter;
    const char* failedBuffer = nullptr;
    const char* loadedBuffer = nullptr;
    std::thread failing([&] {
        EXPECT_EQ(LoadImageFromFile(Path("missing").c_str()), nullptr);
        failedBuffer = GetLastErrorMsg();
        step.arrive_and_wait();  // the other thread loads now
        step.arrive_and_wait();
        failedSeen = GetLastErrorMsg();
        folio::UniqueHandle dib(LoadImageFromFile(Fixture("bmp_4.bmp").c_str()));
        // failedBuffer points at the failing thread's own buffer, so after that thread's next load
        // the same pointer reads the new outcome.
        failedAfter = failedBuffer;  // the same buffer, now holding this thread's next outcome
    });
    std::thread loading([&] {
        step.arrive_and_wait();
        folio::UniqueHandle dib(LoadImageFromFile(Fixture("pcx_24.pcx").c_str()));
        loadedBuffer = GetLastErrorMsg();
        loadedSeen = loadedBuffer;
        step.arrive_and_wait();
    });
    failing.join();
    loading.join();
    EXPECT_EQ(failedSeen, "file open error!");
    EXPECT_EQ(loadedSeen, "load image succeed");
    EXPECT_EQ(failedAfter, "load image succeed");
    // Each thread has its own buffer, so the two addresses differ.
    EXPECT_NE(failedBuffer, loadedBuffer);
}
