// The exported converter functions. Files are read and written with plain
// stdio; a target that could not be written completely is removed again.
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <limits>
#include <vector>

#include "scanner_tiff.hpp"
#include "scanwrap.h"

namespace {

class File {
  public:
    File(const char* path, const char* mode) : file_(path ? std::fopen(path, mode) : nullptr) {}
    ~File() {
        if (file_) std::fclose(file_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    std::FILE* get() const { return file_; }
    bool Close() {
        bool ok = std::fclose(file_) == 0;
        file_ = nullptr;
        return ok;
    }

  private:
    std::FILE* file_;
};

// Size of an open regular file; nullopt for anything else.
std::optional<uint64_t> FileSize(std::FILE* f) {
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

bool ReadExactly(std::FILE* f, uint8_t* into, size_t n) { return std::fread(into, 1, n, f) == n; }

// The first bytes of the file, as many as the signature search can look at.
std::optional<std::vector<uint8_t>> ReadHead(std::FILE* f, uint64_t size) {
    std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(size, scanwrap::kSignatureWindow + 4)));
    if (!ReadExactly(f, head.data(), head.size())) return std::nullopt;
    return head;
}

// Copies the rest of `from`, starting at `offset`, into the new file `path`.
bool CopyTail(std::FILE* from, uint64_t offset, const char* path) {
    if (std::fseek(from, static_cast<long>(offset), SEEK_SET) != 0) return false;
    File out(path, "wb");
    if (!out.get()) return false;
    std::vector<uint8_t> chunk(1 << 16);
    size_t got;
    bool ok = true;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), from)) > 0)
        if (std::fwrite(chunk.data(), 1, got, out.get()) != got) {
            ok = false;
            break;
        }
    ok = ok && !std::ferror(from);
    ok = out.Close() && ok;
    if (!ok) std::remove(path);
    return ok;
}

}  // namespace

extern "C" {

int IsScanwrap(const char* path) {
    File in(path, "rb");
    if (!in.get()) return 0;
    auto size = FileSize(in.get());
    if (!size) return 0;
    auto head = ReadHead(in.get(), *size);
    return head && scanwrap::FindSignature(*head, *size) ? 1 : 0;
}

int ConvertTifftoJpeg(const char* tiffPath, const char* jpegPath) {
    File in(tiffPath, "rb");
    if (!in.get()) return 0;
    auto size = FileSize(in.get());
    if (!size) return 0;
    auto head = ReadHead(in.get(), *size);
    if (!head) return 0;
    uint64_t start;
    if (auto s = scanwrap::FindSignature(*head, *size)) {
        // The JPEG starts 6 bytes before the signature (FF D8 FF E0 and the
        // APP0 length); a signature closer to the start begins at the start.
        start = *s >= 6 ? *s - 6 : 0;
    } else {
        // Not a scanner TIFF: the tail behind the search window is copied as is.
        const int64_t limit =
            *size > scanwrap::kSignatureWindow + 4 ? int64_t(scanwrap::kSignatureWindow) : int64_t(*size) - 4;
        if (limit < 6) return 0;
        start = uint64_t(limit - 6);
    }
    return CopyTail(in.get(), start, jpegPath) ? 1 : 0;
}

int ConvertJpegtoTiff(const char* tiffPath, const char* jpegPath) {
    std::vector<uint8_t> jpeg;
    {
        File in(jpegPath, "rb");
        if (!in.get()) return 0;
        auto size = FileSize(in.get());
        // The strip length is a 32-bit number.
        if (!size || *size > std::numeric_limits<uint32_t>::max()) return 0;
        jpeg.resize(static_cast<size_t>(*size));
        if (!ReadExactly(in.get(), jpeg.data(), jpeg.size())) return 0;
    }
    auto frame = scanwrap::ScanFrameSize(jpeg);
    if (!frame || frame->width < 0) return 0;

    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    auto header =
        scanwrap::BuildHeader(uint32_t(frame->width), uint32_t(frame->height), uint32_t(jpeg.size()), local);
    File out(tiffPath, "wb");
    if (!out.get()) return 0;
    bool ok = std::fwrite(header.data(), 1, header.size(), out.get()) == header.size() &&
              std::fwrite(jpeg.data(), 1, jpeg.size(), out.get()) == jpeg.size();
    ok = out.Close() && ok;
    if (!ok) std::remove(tiffPath);
    return ok ? 1 : 0;
}

}  // extern "C"
