/*
 * Buffers file input and output over raw descriptors. BlockReader refills one heap buffer when
 * fewer bytes remain than asked for, and BlockWriter hands out room in its buffer with Reserve,
 * counts it with Commit, and writes it out when room runs short or on Close. Errors stay set as
 * flags for the caller to check.
 */
#include "block_stream.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cstring>

namespace picseal {

namespace {

// A small page needs no megabyte of buffer: regular files get one just big
// enough to take them whole (at least a page, at most kStreamBuffer).
size_t BufferSizeFor(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return kStreamBuffer;
    const size_t page = 4096;
    // Rounds up past the size, so a 5000-byte file gets 8192 and a 4096-byte one also 8192; the
    // buffer outgrows the file, so one fill of a small file also reaches end of input.
    size_t wanted = (static_cast<size_t>(st.st_size) + page) / page * page;
    return std::clamp(wanted, page, kStreamBuffer);
}

}  // namespace

BlockReader::BlockReader(const char* path) : fd_(path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1) {
    if (fd_ >= 0) {
        capacity_ = BufferSizeFor(fd_);
        buffer_ = std::make_unique_for_overwrite<uint8_t[]>(capacity_);
    }
}

BlockReader::~BlockReader() {
    if (fd_ >= 0) ::close(fd_);
}

size_t BlockReader::Read(const uint8_t*& data, size_t want) {
    if (end_ - begin_ < want && !sourceDrained_ && !failed_) {
        // Move the remainder to the front and fill the buffer up.
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        // Compacting moves the unread rest to offset 0, so bytes handed out by an earlier Read may
        // be overwritten.
        end_ -= begin_;
        begin_ = 0;
        while (end_ < capacity_) {
            ssize_t got = ::read(fd_, buffer_.get() + end_, capacity_ - end_);
            if (got > 0) {
                end_ += size_t(got);
            } else if (got == 0) {
                sourceDrained_ = true;
                break;
            } else if (errno != EINTR) {
                failed_ = true;
                break;
            }
        }
    }
    size_t n = std::min(want, end_ - begin_);
    // atEnd is set only on a short result after the source is drained; a 256-byte file gives 256,
    // then 0, and only the second call sets it.
    if (n < want && sourceDrained_) atEnd_ = true;
    data = buffer_.get() + begin_;
    begin_ += n;
    return n;
}

bool BlockReader::Close() {
    int fd = fd_;
    // Clearing fd_ first keeps the destructor from closing the descriptor a second time.
    fd_ = -1;
    return ::close(fd) == 0;
}

BlockWriter::BlockWriter(const char* path, size_t capacity)
    : fd_(path ? ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666) : -1),
      capacity_(std::clamp(capacity, size_t{4096}, kStreamBuffer)) {
    if (fd_ >= 0) buffer_ = std::make_unique_for_overwrite<uint8_t[]>(capacity_);
}

BlockWriter::~BlockWriter() {
    if (fd_ >= 0) ::close(fd_);
}

uint8_t* BlockWriter::Reserve(size_t size) {
    if (capacity_ - end_ < size) Flush();
    return buffer_.get() + end_;
}

void BlockWriter::Flush() {
    size_t done = 0;
    // A zero-byte write counts as failure; once failed, buffered bytes are dropped and later
    // flushes write nothing.
    while (done < end_ && !failed_) {
        ssize_t put = ::write(fd_, buffer_.get() + done, end_ - done);
        if (put > 0)
            done += size_t(put);
        else if (put < 0 && errno == EINTR)
            continue;
        else
            failed_ = true;
    }
    end_ = 0;
}

bool BlockWriter::Close() {
    Flush();
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 && !failed_;
}

}  // namespace picseal
