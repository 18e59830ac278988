// Buffered block input and output over file descriptors. Files stream through
// fixed buffers of at most 1 MiB in 256-byte blocks, so memory use does not depend on the
// file size and the transform works in place in the output buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace picseal {

inline constexpr size_t kStreamBuffer = size_t{1} << 20;

class BlockReader {
  public:
    explicit BlockReader(const char* path);  // opens for reading; check isOpen()
    ~BlockReader();
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    size_t capacity() const { return capacity_; }
    // Points `data` at up to `want` next bytes and returns how many there are.
    // Fewer than `want` only at end of input (atEnd()) or on a read error (failed()).
    size_t Read(const uint8_t*& data, size_t want);
    // True once a read found no more bytes: the stream has reached end of input.
    bool atEnd() const { return atEnd_; }
    bool failed() const { return failed_; }
    bool Close();

  private:
    int fd_;
    size_t capacity_ = 0;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t begin_ = 0, end_ = 0;
    bool sourceDrained_ = false;
    bool atEnd_ = false;
    bool failed_ = false;
};

class BlockWriter {
  public:
    // Creates or truncates, read-write, with a buffer of `capacity` bytes
    // (4 KiB to kStreamBuffer); check isOpen().
    BlockWriter(const char* path, size_t capacity);
    ~BlockWriter();
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Room for the next `size` bytes; they count once committed.
    uint8_t* Reserve(size_t size);
    void Commit(size_t size) { end_ += size; }
    bool failed() const { return failed_; }
    // Writes what is buffered and closes; false when a write or the close failed.
    bool Close();

  private:
    void Flush();

    int fd_;
    size_t capacity_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t end_ = 0;
    bool failed_ = false;
};

}  // namespace picseal
