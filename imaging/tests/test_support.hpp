// Helpers for the library's tests: building small DIB handles and reading them back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "folio/dib.hpp"
#include "folio/handle.hpp"
#include "pixmill.h"

namespace pixmill::test {

// A handle of width × height at the depth with the given table (2^bitCount
// entries, blue, green, red) and zero pixels; biClrUsed = table size.
folio::UniqueHandle MakeDib(int32_t width, int32_t height, int bitCount,
                            const std::vector<folio::dib::RgbQuad>& table = {});

// Row r (0 = bottom) of a handle's pixels.
std::vector<uint8_t> Row(FolioHandle handle, int32_t r);
void SetRow(FolioHandle handle, int32_t r, const std::vector<uint8_t>& bytes);
folio::dib::InfoHeader Header(FolioHandle handle);
std::vector<uint8_t> Bytes(FolioHandle handle);

// 24-bit pixel (x, r) as blue, green, red.
struct Bgr {
    uint8_t b, g, r;
    bool operator==(const Bgr&) const = default;
};
Bgr Pixel24(FolioHandle handle, int32_t x, int32_t r);
void SetPixel24(FolioHandle handle, int32_t x, int32_t r, Bgr value);

std::vector<folio::dib::RgbQuad> GrayTable(int entries);

// A fresh folder under the build's temp area, removed with its files at the end.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    std::string Path(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
// Runs a command through the shell; its exit status.
int RunShell(const std::string& command);

}  // namespace pixmill::test
