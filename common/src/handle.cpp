// Handle table: every live block is registered under a number that is never
// reused, so a stale handle is simply not found.
#include "folio/handle.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// One allocation: its storage from malloc or calloc, the size asked for, and how many locks are
// held.
struct Block {
    unsigned char* bytes = nullptr;
    size_t size = 0;
    unsigned lockCount = 0;
};

class HandleTable {
  public:
    FolioHandle Add(Block block) {
        std::lock_guard guard(mutex_);
        // Ids start at 0x10000 and only grow, so no id is handed out twice and a freed handle
        // stays unknown.
        uintptr_t id = nextId_;
        nextId_ += 16;  // keep handles looking like aligned pointers, never 0
        blocks_.emplace(id, block);
        return reinterpret_cast<FolioHandle>(id);
    }

    template <typename Fn>
    auto With(FolioHandle handle, Fn fn, decltype(fn(std::declval<Block&>())) fallback) {
        std::lock_guard guard(mutex_);
        auto it = blocks_.find(reinterpret_cast<uintptr_t>(handle));
        if (it == blocks_.end()) return fallback;
        return fn(it->second);
    }

    bool Remove(FolioHandle handle) {
        Block block;
        {
            std::lock_guard guard(mutex_);
            auto it = blocks_.find(reinterpret_cast<uintptr_t>(handle));
            if (it == blocks_.end()) return false;
            block = it->second;
            blocks_.erase(it);
        }
        // The storage is freed after the mutex is let go. The block is already out of the table,
        // so no other call can reach it.
        std::free(block.bytes);
        return true;
    }

  private:
    std::mutex mutex_;
    std::unordered_map<uintptr_t, Block> blocks_;
    uintptr_t nextId_ = 0x10000;
};

HandleTable& Table() {
    static HandleTable* table = new HandleTable;  // lives until exit, whatever unloads first
    return *table;
}

}  // namespace

extern "C" {

FolioHandle FolioMemAlloc(unsigned flags, size_t size) {
    Block block;
    block.size = size;
    // One spare byte so a block of 0 bytes still has storage of its own.
    block.bytes = static_cast<unsigned char*>((flags & FOLIO_MEM_ZEROINIT) ? std::calloc(size + 1, 1)
                                                                           : std::malloc(size + 1));
    if (block.bytes == nullptr) return nullptr;
    return Table().Add(block);
}

void* FolioMemLock(FolioHandle handle) {
    return Table().With(
        handle,
        [](Block& b) -> void* {
            // A 0-byte block gives null and keeps its count, which is why HandleLock unlocks only
            // after a non-null lock.
            if (b.size == 0) return nullptr;
            ++b.lockCount;
            return b.bytes;
        },
        static_cast<void*>(nullptr));
}

int FolioMemUnlock(FolioHandle handle) {
    return Table().With(
        handle,
        [](Block& b) {
            // The count never drops below zero, and unlocking an unlocked block returns 0.
            if (b.lockCount > 0) --b.lockCount;
            return b.lockCount > 0 ? 1 : 0;
        },
        0);
}

size_t FolioMemSize(FolioHandle handle) {
    return Table().With(
        handle, [](Block& b) { return b.size; }, size_t{0});
}

unsigned FolioMemLockCount(FolioHandle handle) {
    return Table().With(
        handle, [](Block& b) { return b.lockCount; }, 0u);
}

// A block is freed whatever its lock count.
FolioHandle FolioMemFree(FolioHandle handle) { return Table().Remove(handle) ? nullptr : handle; }

int FolioMemIsValid(FolioHandle handle) {
    return Table().With(
        handle, [](Block&) { return 1; }, 0);
}

}  // extern "C"
