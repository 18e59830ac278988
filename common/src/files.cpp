/*
 * Reads whole files into a byte vector or a string through one template. Writes whole files and
 * reports a failed close, and removes files without reporting errors.
 */
#include "folio/files.hpp"

#include <algorithm>
#include <filesystem>
#include <new>

namespace folio::files {
namespace {

// 2^31 − 1 bytes, the largest size read whatever maxBytes asks for.
constexpr uint64_t kLargestFile = 0x7FFFFFFF;

template <class Bytes>
ReadResult ReadInto(const std::string& path, Bytes& bytes, uint64_t maxBytes) {
    UniqueFile file = Open(path, "rb");
    if (!file) return ReadResult::kCannotOpen;
    // Seeking to the end and asking the position gives the size before any byte is read; the
    // stream is then rewound.
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return ReadResult::kCannotRead;
    const long size = std::ftell(file.get());
    if (size < 0) return ReadResult::kCannotRead;
    if (uint64_t(size) > std::min(maxBytes, kLargestFile)) return ReadResult::kTooLarge;
    std::rewind(file.get());
    try {
        // Storage that must grow is new: the old bytes are not copied over.
        if (size_t(size) > bytes.capacity()) Bytes().swap(bytes);
        bytes.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        // After a failed allocation, `bytes` may already have been emptied by the swap.
        return ReadResult::kNoMemory;
    }
    // A file that shrinks after its size was taken reads short and gives kCannotRead, with `bytes`
    // left at the old size.
    if (size > 0 && std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        return ReadResult::kCannotRead;
    return ReadResult::kRead;
}

}  // namespace

ReadResult ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, uint64_t maxBytes) {
    return ReadInto(path, bytes, maxBytes);
}

ReadResult ReadWholeFile(const std::string& path, std::string& text, uint64_t maxBytes) {
    return ReadInto(path, text, maxBytes);
}

WriteResult WriteWholeFile(const std::string& path, const void* data, size_t size) {
    UniqueFile file = Open(path, "wb");
    if (!file) return WriteResult::kCannotCreate;
    const bool written = size == 0 || std::fwrite(data, 1, size, file.get()) == size;
    // release() hands the FILE to fclose here so that its result can be checked, which the owner's
    // closer would ignore.
    const bool closed = std::fclose(file.release()) == 0;
    return written && closed ? WriteResult::kWritten : WriteResult::kCannotWrite;
}

void RemoveQuietly(const std::string& path) {
    std::error_code ec;
    // The error_code overload reports through ec instead of throwing.
    std::filesystem::remove(path, ec);
}

}  // namespace folio::files
