/*
 * Connects libtiff's client I/O to a MemoryStream: reads come from the input span, writes grow the
 * output vector, and read, write and seek all share one position. OpenStream passes the same
 * stream to TIFFClientOpenExt as the client handle and as the error-handler data, so the first
 * libtiff error lands in stream.message for TiffErrorText. Every callback dereferences the stream,
 * so it must outlive the returned TIFF.
 */
#include "tiff_stream.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "imagekit/image.hpp"

namespace imagekit {
namespace {

// Copies no more than what remains after position. A non-positive size or a position at or past
// the end gives 0. For example, a size of 100 at position 90 of 120 bytes copies 30.
tmsize_t StreamRead(thandle_t handle, void* buffer, tmsize_t size) {
    auto* s = static_cast<MemoryStream*>(handle);
    if (size <= 0 || s->position >= s->size()) return 0;
    uint64_t n = std::min<uint64_t>(uint64_t(size), s->size() - s->position);
    std::memcpy(buffer, s->data() + s->position, size_t(n));
    s->position += n;
    return tmsize_t(n);
}

// Fails with -1 when the stream was opened without an output vector or the size is negative.
tmsize_t StreamWrite(thandle_t handle, void* buffer, tmsize_t size) {
    auto* s = static_cast<MemoryStream*>(handle);
    if (s->output == nullptr || size < 0) return -1;
    uint64_t end = s->position + uint64_t(size);
    if (end > 0xFFFFFFFFu) return -1;  // classic TIFF offsets are 32-bit
    try {
        // Grows the vector to cover the write. After a seek past the end, resize zero-fills the
        // gap. An allocation failure becomes -1 instead of an exception escaping into libtiff.
        if (end > s->output->size()) s->output->resize(size_t(end));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    std::memcpy(s->output->data() + s->position, buffer, size_t(size));
    s->position = end;
    return size;
}

toff_t StreamSeek(thandle_t handle, toff_t offset, int whence) {
    auto* s = static_cast<MemoryStream*>(handle);
    // A whence that is neither SEEK_CUR nor SEEK_END is treated as SEEK_SET.
    uint64_t base = whence == SEEK_CUR ? s->position : whence == SEEK_END ? s->size() : 0;
    uint64_t target = base + offset;
    // When reading, a target past the input is refused and the position stays put. When writing,
    // any target is accepted and the next write fills the gap.
    if (s->output == nullptr && target > s->size()) return toff_t(-1);
    s->position = target;
    return target;
}

int StreamClose(thandle_t) { return 0; }
toff_t StreamSize(thandle_t handle) { return static_cast<MemoryStream*>(handle)->size(); }
// Returning 0 declines memory mapping, so libtiff reads through StreamRead.
int NoMap(thandle_t, void**, toff_t*) { return 0; }
void NoUnmap(thandle_t, void*, toff_t) {}

// Only the first error is kept, because later ones usually follow from it. The 256-byte buffer
// truncates longer messages.
int OnTiffError(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* s = static_cast<MemoryStream*>(user);
    if (s->message.empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, args);
        s->message = text;
    }
    return 1;
}
// Warnings are discarded and never reach stream.message.
int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

TiffPtr OpenStream(MemoryStream& stream, const char* mode) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnTiffError, &stream);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnTiffWarning, &stream);
    // No single allocation of libtiff may exceed what the largest picture needs.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(std::min<uint64_t>(PixelLimit() * 8, 1ull << 31)));
    TIFF* tif = TIFFClientOpenExt("memory", mode, &stream, StreamRead, StreamWrite, StreamSeek, StreamClose,
                                  StreamSize, NoMap, NoUnmap, options);
    TIFFOpenOptionsFree(options);
    // When the open fails, tif is null and the TiffPtr is empty, so TiffCloser is never called on
    // it.
    return TiffPtr(tif);
}

std::string TiffErrorText(const MemoryStream& stream, const char* fallback) {
    return stream.message.empty() ? std::string(fallback) : "cannot read the TIFF file: " + stream.message;
}

}  // namespace imagekit
