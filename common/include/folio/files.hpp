// Files: one owner for an open stdio FILE, one whole-file read and write and
// one quiet remove, for every library and program of the toolset.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace folio::files {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
// An open FILE, closed when the owner goes out of scope. Where a failed close
// matters (a file being written), release() it and fclose by hand.
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

inline UniqueFile Open(const std::string& path, const char* mode) {
    return UniqueFile(std::fopen(path.c_str(), mode));
}

enum class ReadResult { kRead, kCannotOpen, kCannotRead, kTooLarge, kNoMemory };

// The whole file at `path` into `bytes` (replacing what it held). A file of
// more than maxBytes is not read (kTooLarge); nothing larger than 2 GiB − 1 is.
ReadResult ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes,
                         uint64_t maxBytes = UINT64_MAX);
ReadResult ReadWholeFile(const std::string& path, std::string& text, uint64_t maxBytes = UINT64_MAX);

enum class WriteResult { kWritten, kCannotCreate, kCannotWrite };

// `size` bytes from `data` as the whole file at `path`, created or truncated.
// kCannotWrite when a write or the close fails (a full disk); the file may
// then hold part of the bytes.
WriteResult WriteWholeFile(const std::string& path, const void* data, size_t size);
inline bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    return WriteWholeFile(path, bytes.data(), bytes.size()) == WriteResult::kWritten;
}

// Removes a file if it is there; a missing file or a failure is not reported.
void RemoveQuietly(const std::string& path);

}  // namespace folio::files
