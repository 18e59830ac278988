/*
 * Helpers that build DIB handles with folio::dib::Create, read and write them back through
 * folio::HandleLock, and handle scratch folders, files and shell commands. Each handle helper
 * takes its own lock for the length of the call, so no caller holds a lock between calls.
 */
#include "test_support.hpp"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace pixmill::test {

folio::UniqueHandle MakeDib(int32_t width, int32_t height, int bitCount,
                            const std::vector<folio::dib::RgbQuad>& table) {
    // Copies at most PaletteEntries(bitCount) table entries and ignores any extra ones; an empty
    // table leaves the palette as Create left it.
    folio::UniqueHandle handle(folio::dib::Create(width, height, bitCount));
    folio::HandleLock lock(handle.get());
    auto* entries = folio::dib::Palette(lock.data());
    for (size_t i = 0; i < table.size() && i < folio::dib::PaletteEntries(bitCount); ++i)
        entries[i] = table[i];
    return handle;
}

folio::dib::InfoHeader Header(FolioHandle handle) {
    folio::HandleLock lock(handle);
    return folio::dib::ReadHeader(lock.data());
}

// Copies the whole locked block, header and palette included, not only the pixels.
std::vector<uint8_t> Bytes(FolioHandle handle) {
    folio::HandleLock lock(handle);
    return std::vector<uint8_t>(lock.data(), lock.data() + lock.size());
}

std::vector<uint8_t> Row(FolioHandle handle, int32_t r) {
    folio::HandleLock lock(handle);
    auto h = folio::dib::ReadHeader(lock.data());
    // The offset and length both come from the header's width and depth, so the row holds any
    // padding at its end.
    size_t offset = folio::dib::RowOffset(h.bitCount, h.width, r);
    size_t length = folio::dib::RowBytes(h.width, h.bitCount);
    return std::vector<uint8_t>(lock.data() + offset, lock.data() + offset + length);
}

void SetRow(FolioHandle handle, int32_t r, const std::vector<uint8_t>& bytes) {
    folio::HandleLock lock(handle);
    auto h = folio::dib::ReadHeader(lock.data());
    // Copies bytes.size() bytes, so the caller's vector must be no longer than the row that Row
    // returns.
    std::memcpy(lock.data() + folio::dib::RowOffset(h.bitCount, h.width, r), bytes.data(), bytes.size());
}

Bgr Pixel24(FolioHandle handle, int32_t x, int32_t r) {
    auto row = Row(handle, r);
    // Three bytes per pixel, so pixel x starts at byte 3x of the row, in blue, green, red order.
    return Bgr{row[3 * x], row[3 * x + 1], row[3 * x + 2]};
}

void SetPixel24(FolioHandle handle, int32_t x, int32_t r, Bgr value) {
    folio::HandleLock lock(handle);
    auto h = folio::dib::ReadHeader(lock.data());
    unsigned char* p = lock.data() + folio::dib::RowOffset(24, h.width, r) + 3 * size_t(x);
    p[0] = value.b, p[1] = value.g, p[2] = value.r;
}

std::vector<folio::dib::RgbQuad> GrayTable(int entries) {
    std::vector<folio::dib::RgbQuad> table;
    for (int i = 0; i < entries; ++i) table.push_back({uint8_t(i), uint8_t(i), uint8_t(i), 0});
    return table;
}

ScratchFolder::ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pixmill-test-XXXXXX").string();
    // mkdtemp replaces the trailing Xs in place; on failure path_ stays empty and the destructor
    // deletes nothing.
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

int RunShell(const std::string& command) {
    int status = std::system(command.c_str());
    // Returns -1 when the command did not exit normally, for example when a signal ended it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace pixmill::test
