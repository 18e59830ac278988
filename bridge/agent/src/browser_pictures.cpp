/*
 * Turns page files into pictures a browser can show, each with a MIME type, width, height and the
 * bytes. JPEG and PNG files are sent as they are, their size read from the headers; anything else
 * is loaded through the image libraries and saved as PNG through a scratch file. PictureStore keys
 * each picture by a hash of the file's bytes and keeps a most-recent-first list capped at
 * capacity, which Prepare fills and reorders and Find searches by key under the same mutex.
 */
#include "browser_pictures.hpp"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "folio/dib.hpp"
#include "folio/handle.hpp"
#include "folio/paths.hpp"

namespace folio::bridge {
namespace {

// Page files larger than this are not sent to a browser.
constexpr size_t kMaxFileBytes = 256u << 20;
constexpr int kPngFileType = 4;  // the image file library's PNG type code

// Example: bytes 0x01 0xF4 give 500.
uint32_t BigEndian16(std::string_view bytes, size_t at) {
    return (static_cast<uint8_t>(bytes[at]) << 8) | static_cast<uint8_t>(bytes[at + 1]);
}

uint32_t BigEndian32(std::string_view bytes, size_t at) {
    return (BigEndian16(bytes, at) << 16) | BigEndian16(bytes, at + 2);
}

// Fails on an unreadable file or one over 256 MiB, leaving out in an unspecified state.
bool ReadWholeFile(const std::string& path, std::string& out) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < 0 || static_cast<uint64_t>(size) > kMaxFileBytes) return false;
    file.seekg(0);
    out.resize(static_cast<size_t>(size));
    return static_cast<bool>(file.read(out.data(), size));
}

// Two independent 64-bit hashes and the length: pages of one document never share a key.
// The first mixes eight bytes at a time (a page is hashed on every bind).
std::string KeyOf(std::string_view bytes) {
    // Each eight-byte word is xor-ed in and multiplied, with high bits folded down; leftover tail
    // bytes are mixed one at a time.
    uint64_t fnv = 14695981039346656037ull;
    size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        uint64_t word;
        std::memcpy(&word, bytes.data() + at, 8);
        fnv = (fnv ^ word) * 1099511628211ull;
        fnv ^= fnv >> 29;
    }
    for (; at < bytes.size(); ++at) fnv = (fnv ^ static_cast<unsigned char>(bytes[at])) * 1099511628211ull;
    const uint64_t other = std::hash<std::string_view>{}(bytes);
    char key[64];
    // Two 16-digit hex hashes and the length in hex: a 1000-byte file ends in "3e8". At most 48
    // characters plus terminator, so 64 bytes suffice.
    std::snprintf(key, sizeof key, "%016llx%016llx%zx", static_cast<unsigned long long>(fnv),
                  static_cast<unsigned long long>(other), bytes.size());
    return key;
}

}  // namespace

// Walks JPEG segments from just after the start marker FF D8 until the first frame header, which
// holds the picture's size.
std::optional<std::pair<int32_t, int32_t>> JpegSize(std::string_view bytes) {
    if (bytes.size() < 4 || static_cast<uint8_t>(bytes[0]) != 0xFF || static_cast<uint8_t>(bytes[1]) != 0xD8)
        return std::nullopt;
    size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (static_cast<uint8_t>(bytes[at]) != 0xFF) return std::nullopt;
        const uint8_t marker = static_cast<uint8_t>(bytes[at + 1]);
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // no frame header before the data
        // TEM and RST0–RST7 stand alone with no length field, so only the two marker bytes are
        // skipped.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        // The length counts its own two bytes but not the marker, hence the skip of 2 + length
        // below.
        const uint32_t length = BigEndian16(bytes, at + 2);
        if (length < 2) return std::nullopt;
        // Start-of-frame markers; C4, C8 and CC share the range but are other segments.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 7 || at + 9 > bytes.size()) return std::nullopt;
            // Frame layout after the marker: length at +2, sample precision at +4, height at +5,
            // width at +7.
            const int32_t height = static_cast<int32_t>(BigEndian16(bytes, at + 5));
            const int32_t width = static_cast<int32_t>(BigEndian16(bytes, at + 7));
            if (width == 0 || height == 0) return std::nullopt;
            return std::make_pair(width, height);
        }
        at += 2 + length;
    }
    return std::nullopt;
}

// The IHDR chunk must come first: 8 signature bytes, 4 length bytes, "IHDR" at 12, then width at
// 16 and height at 20, both big-endian.
std::optional<std::pair<int32_t, int32_t>> PngSize(std::string_view bytes) {
    static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
    if (bytes.size() < 24 || bytes.substr(0, 8) != kSignature || bytes.substr(12, 4) != "IHDR")
        return std::nullopt;
    const uint32_t width = BigEndian32(bytes, 16), height = BigEndian32(bytes, 20);
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return std::nullopt;
    return std::make_pair(static_cast<int32_t>(width), static_cast<int32_t>(height));
}

PictureStore::PictureStore(std::string scratchFolder, viewer::ImageLibraries libraries, size_t capacity)
    : scratchFolder_(std::move(scratchFolder)), libraries_(std::move(libraries)), capacity_(capacity) {}

// Linear search; the list is capped at capacity, and a hit does not change the order.
std::shared_ptr<const BrowserPicture> PictureStore::Find(std::string_view key) const {
    std::lock_guard hold(mutex_);
    for (const auto& picture : recent_)
        if (picture->key == key) return picture;
    return nullptr;
}

// The file is read and hashed before the cache is searched, so a changed file gets a new key.
// Decoding and conversion run without the lock.
std::shared_ptr<const BrowserPicture> PictureStore::Prepare(const std::string& path, std::string& error) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) {
        error = "file open error!";
        return nullptr;
    }
    std::string key = KeyOf(bytes);
    {
        std::lock_guard hold(mutex_);
        for (auto it = recent_.begin(); it != recent_.end(); ++it) {
            if ((*it)->key != key) continue;
            // A hit moves to the front, so the least recently prepared picture is the one dropped
            // when the list overflows.
            recent_.splice(recent_.begin(), recent_, it);
            return recent_.front();
        }
    }
    std::shared_ptr<const BrowserPicture> picture;
    if (auto size = JpegSize(bytes)) {
        picture = std::make_shared<BrowserPicture>(BrowserPicture{
            key, "image/jpeg", size->first, size->second, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    } else if (auto size = PngSize(bytes)) {
        picture = std::make_shared<BrowserPicture>(BrowserPicture{
            key, "image/png", size->first, size->second, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    } else {
        // Neither JPEG nor PNG: converted through the image libraries.
        picture = Convert(path, std::move(key), error);
        if (!picture) return nullptr;
    }
    std::lock_guard hold(mutex_);
    recent_.push_front(picture);
    while (recent_.size() > capacity_) recent_.pop_back();
    return picture;
}

std::shared_ptr<const BrowserPicture> PictureStore::Convert(const std::string& path, std::string key,
                                                            std::string& error) {
    if (!libraries_.load || !libraries_.save) {
        error = "unknown file type";
        return nullptr;
    }
    UniqueHandle dib(libraries_.load(path));
    std::optional<dib::InfoHeader> header;
    {
        HandleLock lock(dib.get());
        // A failed load leaves no locked data, and the header stays empty.
        if (lock) header = dib::CheckedHeader(lock.data(), lock.size());
    }
    if (!header) {
        error = "unknown file type";
        return nullptr;
    }
    std::optional<std::string> scratch = paths::MakeUniqueTempFile(scratchFolder_, "page-", ".png");
    if (!scratch) {
        error = "file open error!";
        return nullptr;
    }
    paths::TempFile remove(*scratch);
    std::string png;
    viewer::SaveOptions options;
    options.fileType = kPngFileType;
    // save must return exactly 1, and the file read back must itself parse as PNG.
    if (libraries_.save(dib.get(), *scratch, options) != 1 || !ReadWholeFile(*scratch, png) ||
        !PngSize(png)) {
        error = "unknown file type";
        return nullptr;
    }
    // A negative DIB height marks top-down rows; the picture's height is its absolute value.
    const int32_t height = header->height < 0 ? -header->height : header->height;
    return std::make_shared<BrowserPicture>(BrowserPicture{std::move(key), "image/png", header->width, height,
                                                           std::vector<uint8_t>(png.begin(), png.end())});
}

}  // namespace folio::bridge
