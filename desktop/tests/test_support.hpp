// Helpers of the desktop tool's tests: a scratch folder, pictures made in
// the test, and the outside PDF tools.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "raster.hpp"

namespace picdesk::testing {

// A fresh folder under the temp folder, removed with the object.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// A noisy colour picture (hard to compress), deterministic by seed.
Raster NoisyPicture(int width, int height, uint32_t seed = 1);
// A smooth colour gradient.
Raster SmoothPicture(int width, int height);
// Writes a JPEG file of the picture.
void WriteJpeg(const std::string& path, const Raster& picture, int quality = 90, bool gray = false);

// Runs a command; its exit status, standard output in `out`.
int Run(const std::string& command, std::string* out = nullptr);
std::string Quote(const std::string& text);
uintmax_t FileSize(const std::string& path);
bool Exists(const std::string& path);

// JPEG facts read from the file.
struct JpegFacts {
    int width = 0, height = 0, components = 0;
    bool progressive = false;
};
JpegFacts ReadJpegFacts(const std::string& path);

}  // namespace picdesk::testing

namespace picdesk::testing {

// Writes enhanced metafiles record by record, for the EMF player's tests.
class EmfWriter {
  public:
    // A picture of width × height device pixels (1 pixel = 0.25 mm).
    EmfWriter(int width, int height);
    EmfWriter& Record(uint32_t type, std::initializer_list<int32_t> words);
    EmfWriter& Raw(uint32_t type, const std::vector<uint8_t>& body);
    // The file, with the end-of-file record and the header's totals.
    std::vector<uint8_t> Finish();

    // Common records.
    EmfWriter& Brush(uint32_t index, uint32_t colorRef) {
        return Record(39, {int32_t(index), 0, int32_t(colorRef), 0});
    }
    EmfWriter& Pen(uint32_t index, int width, uint32_t colorRef) {
        return Record(38, {int32_t(index), 0, width, 0, int32_t(colorRef)});
    }
    EmfWriter& Select(uint32_t index) { return Record(37, {int32_t(index)}); }
    EmfWriter& Rectangle(int l, int t, int r, int b) { return Record(43, {l, t, r, b}); }
    EmfWriter& Ellipse(int l, int t, int r, int b) { return Record(42, {l, t, r, b}); }
    // Text at (x, y) in the selected font (an EXTTEXTOUTW record).
    EmfWriter& Text(int x, int y, const std::u16string& text);

  private:
    std::vector<uint8_t> bytes_;
    uint32_t records_ = 0;
};

// A 24-bit DIB (info header + rows) of one colour, for bitmap records.
std::vector<uint8_t> SolidDib(int width, int height, uint8_t red, uint8_t green, uint8_t blue);

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace picdesk::testing
