/*
 * Helpers shared by the desktop tests: scratch folders, generated pictures written as JPEG, shell
 * commands, file checks, and hand-built EMF and DIB bytes for the metafile player. EmfWriter
 * writes its header on construction, appends records through Raw, and patches the header's byte
 * and record totals only in Finish, so Finish must come last. A global gtest environment also
 * creates an offscreen QGuiApplication for the whole run.
 */
#include "test_support.hpp"

#include <jpeglib.h>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <array>
#include <cstdio>
#include <random>
#include <stdexcept>

#include "folio/paths.hpp"
#include "jpeg_codec.hpp"

namespace picdesk::testing {

namespace fs = std::filesystem;

// mkdtemp replaces the XXXXXX in place, so the buffer itself becomes the folder name; failure
// throws and no object exists to clean up.
ScratchFolder::ScratchFolder() {
    std::string pattern = folio::paths::Join(folio::paths::UserTempFolder(), "picdesk-test-XXXXXX");
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path_ = pattern;
}

// The error_code overload keeps the destructor from throwing if removal fails.
ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

// Only the low byte of each generator output is kept; the same seed gives the same bytes.
Raster NoisyPicture(int width, int height, uint32_t seed) {
    Raster r{width, height, 3, {}};
    r.pixels.resize(r.rowBytes() * height);
    std::mt19937 random(seed);
    for (auto& b : r.pixels) b = uint8_t(random());
    return r;
}

// Red rises across the width and green down the height to 255; max(1, ...) avoids dividing by zero
// for a width or height of 1.
Raster SmoothPicture(int width, int height) {
    Raster r{width, height, 3, {}};
    r.pixels.resize(r.rowBytes() * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = r.row(y) + x * 3;
            p[0] = uint8_t(x * 255 / std::max(1, width - 1));
            p[1] = uint8_t(y * 255 / std::max(1, height - 1));
            p[2] = 128;
        }
    return r;
}

void WriteJpeg(const std::string& path, const Raster& picture, int quality, bool gray) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!EncodeJpeg(picture, quality, gray, bytes, error) || !WriteWholeFile(path, bytes))
        throw std::runtime_error("cannot write " + path + ": " + error);
}

// Standard error is discarded so only standard output is captured; -1 means either popen failed or
// the child did not exit normally.
int Run(const std::string& command, std::string* out) {
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return -1;
    std::array<char, 4096> buffer;
    std::string text;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) text.append(buffer.data(), n);
    int status = pclose(pipe);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Wraps in single quotes for the shell, turning each quote into '\'' so a'b becomes 'a'\''b'.
std::string Quote(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// An unreadable or missing file reports 0, the same as an empty file.
uintmax_t FileSize(const std::string& path) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// Only the header is read, so no pixel data is decoded; an unopenable file gives all-zero facts.
JpegFacts ReadJpegFacts(const std::string& path) {
    JpegFacts facts;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return facts;
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    facts = {int(info.image_width), int(info.image_height), info.num_components, bool(info.progressive_mode)};
    jpeg_destroy_decompress(&info);
    fclose(file);
    return facts;
}

}  // namespace picdesk::testing

namespace picdesk::testing {

namespace {
// Appends a 32-bit value low byte first.
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
// Overwrites four bytes already present at `at`, low byte first.
void Set32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}
}  // namespace

EmfWriter::EmfWriter(int width, int height) {
    // Header: type, size, bounds, frame (0.01 mm), signature, version, bytes,
    // records, handles, reserved, description, palette, device (px), device (mm).
    const uint32_t words[] = {1,
                              88,
                              0,
                              0,
                              uint32_t(width - 1),
                              uint32_t(height - 1),
                              0,
                              0,
                              uint32_t(width * 25 - 1),
                              uint32_t(height * 25 - 1),
                              0x464D4520,
                              0x10000,
                              0,
                              0,
                              16,
                              0,
                              0,
                              0,
                              4000,
                              4000,
                              1000,
                              1000};
    for (uint32_t w : words) Put32(bytes_, w);
    records_ = 1;
}

EmfWriter& EmfWriter::Record(uint32_t type, std::initializer_list<int32_t> words) {
    std::vector<uint8_t> body;
    for (int32_t w : words) Put32(body, uint32_t(w));
    return Raw(type, body);
}

// The size field rounds the body up to four bytes plus the 8-byte type and size, so a 6-byte body
// gives 16; padding keeps every record, and so the next one, four-byte aligned.
EmfWriter& EmfWriter::Raw(uint32_t type, const std::vector<uint8_t>& body) {
    Put32(bytes_, type);
    Put32(bytes_, uint32_t(8 + (body.size() + 3) / 4 * 4));
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    while (bytes_.size() % 4) bytes_.push_back(0);
    ++records_;
    return *this;
}

EmfWriter& EmfWriter::Text(int x, int y, const std::u16string& text) {
    std::vector<uint8_t> body;
    auto put = [&](int32_t v) {
        for (int i = 0; i < 4; ++i) body.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    };
    // bounds, graphics mode, scales, reference, count, offset of the string (from
    // the record start), options, rectangle, offset of the spacing.
    for (int v : {0, 0, 0, 0, 1, 0, 0, x, y, int(text.size()), 76, 0, 0, 0, 0, 0, 0}) put(v);
    // Each UTF-16 unit is written low byte first; an odd count is padded by Raw.
    for (char16_t c : text) body.insert(body.end(), {uint8_t(c & 0xFF), uint8_t(c >> 8)});
    return Raw(84, body);
}

// Byte offsets 48 and 52 are header words 12 and 13, the byte and record totals; the end record is
// counted because Record runs first.
std::vector<uint8_t> EmfWriter::Finish() {
    Record(14, {0, 0, 20});
    Set32(bytes_, 48, uint32_t(bytes_.size()));
    Set32(bytes_, 52, records_);
    return bytes_;
}

// Rows are padded to four bytes, so width 3 takes 12 bytes per row; pixels go in blue, green, red
// order, and the 40-byte header keeps the padding check aligned.
std::vector<uint8_t> SolidDib(int width, int height, uint8_t red, uint8_t green, uint8_t blue) {
    std::vector<uint8_t> dib;
    const uint32_t rowBytes = uint32_t((width * 3 + 3) / 4 * 4);
    const uint32_t header[] = {
        40, uint32_t(width), uint32_t(height), 1 | (24u << 16), 0, rowBytes * height, 0, 0, 0, 0};
    for (uint32_t w : header) Put32(dib, w);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) dib.insert(dib.end(), {blue, green, red});
        while (dib.size() % 4) dib.push_back(0);
    }
    return dib;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (!WriteWholeFile(path, bytes)) throw std::runtime_error("cannot write " + path);
}

}  // namespace picdesk::testing

namespace {

// Qt's fonts (for the EMF player's text) need an application object.
class QtEnvironment : public ::testing::Environment {
  public:
    // The platform variable must be set before the application is built; argc and argv are static
    // because Qt keeps using them for the application's lifetime.
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "picdesk_core_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QGuiApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

  private:
    std::unique_ptr<QGuiApplication> app_;
};

// Registering at static initialisation makes the environment run before any test; gtest takes
// ownership of the object.
[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

// libharu 2.3.0 loses the graphics state of a page (200 bytes) when a
// document is freed after a failed image load; the leak is the library's own
// and small, and the builder frees the document as it should.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    // The sanitizer runtime calls this exported function for its rules; a leak whose stack
    // mentions libhpdf is not reported.
    return "leak:libhpdf\n";
}
