// C++ helpers over the handle API: a lock that unlocks itself, and an owner
// that frees the block unless released.
#pragma once

#include <cstddef>
#include <utility>

#include "folio/handle.h"

namespace folio {

// Holds one lock on a block for as long as it lives. data() is null when the handle is unknown or
// the block has 0 bytes.
class HandleLock {
  public:
    explicit HandleLock(FolioHandle handle)
        : handle_(handle), bytes_(static_cast<unsigned char*>(FolioMemLock(handle))) {}
    ~HandleLock() {
        // Unlocks only when the lock was taken: FolioMemLock raises no count when it returns null,
        // so unlocking then would drop a lock held elsewhere.
        if (bytes_ != nullptr) FolioMemUnlock(handle_);
    }
    HandleLock(const HandleLock&) = delete;
    HandleLock& operator=(const HandleLock&) = delete;

    unsigned char* data() const { return bytes_; }
    size_t size() const { return bytes_ != nullptr ? FolioMemSize(handle_) : 0; }
    explicit operator bool() const { return bytes_ != nullptr; }

  private:
    FolioHandle handle_;
    unsigned char* bytes_;
};

// Sole owner of a block. reset() and the destructor free it, release() hands it back without
// freeing, and a move leaves the source empty.
class UniqueHandle {
  public:
    UniqueHandle() = default;
    explicit UniqueHandle(FolioHandle handle) : handle_(handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    FolioHandle get() const { return handle_; }
    FolioHandle release() { return std::exchange(handle_, nullptr); }
    void reset(FolioHandle handle = nullptr) {
        if (handle_ != nullptr) FolioMemFree(handle_);
        handle_ = handle;
    }
    explicit operator bool() const { return handle_ != nullptr; }

  private:
    FolioHandle handle_ = nullptr;
};

}  // namespace folio
