/*
 * Tests the handle allocator: zero-filled allocation, lock counting, freeing, and refusal of null,
 * freed and invented handles. It also tests the UniqueHandle and HandleLock owners that wrap these
 * calls.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "folio/handle.hpp"

TEST(Handle, ZeroFillLockCountAndFree) {
    FolioHandle h = FolioMemAlloc(FOLIO_MEM_ZEROINIT, 1000);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(FolioMemSize(h), 1000u);
    auto* a = static_cast<unsigned char*>(FolioMemLock(h));
    auto* b = static_cast<unsigned char*>(FolioMemLock(h));
    ASSERT_NE(a, nullptr);
    // Locking twice returns the same address and raises the count to 2. Each unlock returns the
    // remaining count, which stops at 0.
    EXPECT_EQ(a, b);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(a[i], 0) << i;
    EXPECT_EQ(FolioMemLockCount(h), 2u);
    EXPECT_EQ(FolioMemUnlock(h), 1);
    EXPECT_EQ(FolioMemUnlock(h), 0);
    EXPECT_EQ(FolioMemUnlock(h), 0);  // unlocking an unlocked block is harmless
    // Free returns null on success, and the handle itself on failure, as the next test checks.
    EXPECT_EQ(FolioMemFree(h), nullptr);
}

TEST(Handle, NullFreedAndForgedHandlesAreRefused) {
    FolioHandle h = FolioMemAlloc(0, 16);
    ASSERT_EQ(FolioMemFree(h), nullptr);
    // This value never came from the allocator, so every call must report it as invalid.
    FolioHandle forged = reinterpret_cast<FolioHandle>(uintptr_t{0x1234});
    for (FolioHandle bad : {FolioHandle{nullptr}, h, forged}) {
        EXPECT_EQ(FolioMemLock(bad), nullptr);
        EXPECT_EQ(FolioMemSize(bad), 0u);
        EXPECT_EQ(FolioMemUnlock(bad), 0);
        EXPECT_EQ(FolioMemIsValid(bad), 0);
        EXPECT_EQ(FolioMemFree(bad), bad);  // a second free fails instead of crashing
    }
}

TEST(Handle, HandlesAreNeverReused) {
    FolioHandle first = FolioMemAlloc(0, 8);
    FolioMemFree(first);
    FolioHandle second = FolioMemAlloc(0, 8);
    // An allocation made after a free gets a different handle value, so the stale handle stays
    // invalid.
    EXPECT_NE(first, second);
    EXPECT_FALSE(FolioMemIsValid(first));
    FolioMemFree(second);
}

TEST(Handle, RaiiOwnerFreesAndLockUnlocks) {
    FolioHandle raw;
    {
        folio::UniqueHandle owner(FolioMemAlloc(0, 4));
        raw = owner.get();
        folio::HandleLock lock(raw);
        ASSERT_TRUE(lock);
        std::memcpy(lock.data(), "abcd", 4);
        EXPECT_EQ(FolioMemLockCount(raw), 1u);
    }
    // Leaving the scope unlocks and then frees the block, so the raw handle is no longer valid.
    EXPECT_FALSE(FolioMemIsValid(raw));
}
