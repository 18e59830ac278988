/*
 * Tests the block transform and key schedule. The all-zero table is checked against known answers,
 * and then every table's fast path is checked against the steps done one at a time and against its
 * inverse. The key schedule is checked to give a permutation of 0..255 and to follow its
 * accumulator for the first steps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "block_transform.hpp"

using namespace picseal;

namespace {

// The steps exactly as defined, one at a time, to hold the fast paths to.
void LiteralEncipher(Block& b, const Table& t) {
    // t[i] indexes the block directly, so every table given here must hold only 0..255.
    for (int i = 0; i < 256; ++i) {
        uint8_t x = b[i], y = b[t[i]];
        b[i] = x ^ y;
        b[t[i]] = x;
    }
}

Block CountingBlock() {
    Block b;
    for (int i = 0; i < 256; ++i) b[i] = static_cast<uint8_t>(i);
    return b;
}

Block RandomBlock(std::mt19937& rng) {
    Block b;
    for (auto& v : b) v = static_cast<uint8_t>(rng());
    return b;
}

}  // namespace

TEST(BlockTransform, ZeroTableKnownAnswers) {
    const Key zero(Table{});
    Block b = CountingBlock();
    EncipherBlock(b, zero);
    // The counting block has in[255] = 255, so out[0] is 0xFF, and each other byte is i ^ (i - 1).
    EXPECT_EQ(b[0], 0xFF);
    for (int i = 1; i < 256; ++i) ASSERT_EQ(b[i], i ^ (i - 1)) << i;

    Block same;
    same.fill(0x5A);
    EncipherBlock(same, zero);
    // Equal neighbours XOR to zero, so only byte 0, copied from byte 255, keeps the value.
    EXPECT_EQ(same[0], 0x5A);
    EXPECT_TRUE(std::all_of(same.begin() + 1, same.end(), [](uint8_t v) { return v == 0; }));
}

TEST(BlockTransform, FastPathsMatchTheStepsAndInvert) {
    std::mt19937 rng(7);
    // The all-zero table takes the word-at-a-time path; "\x80\xFF" brings in bytes that count as
    // negative.
    const Table tables[] = {Table{}, ScheduleKey("lanternux"), ScheduleKey("x"), ScheduleKey("\x80\xFF")};
    for (const Table& table : tables) {
        const Key key(table);
        for (int round = 0; round < 50; ++round) {
            const Block plain = RandomBlock(rng);
            Block fast = plain, literal = plain;
            EncipherBlock(fast, key);
            LiteralEncipher(literal, table);
            ASSERT_EQ(fast, literal);
            DecipherBlock(fast, key);
            ASSERT_EQ(fast, plain);
        }
    }
}

TEST(KeySchedule, EveryPassWordGivesAPermutationStartingWithZero) {
    const std::string words[] = {"lanternux", "a", "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ", "\x7F\x01",
                                 // bytes with the high bit set count as negative numbers
                                 "\x80", "\xFF\xFE\x90", "caf\xC3\xA9"};
    for (const std::string& word : words) {
        Table t = ScheduleKey(word);
        // Step 0 has s = 0 and a = 0, so a = 0 mod 256 = 0 and remaining[0], which is 0, comes
        // first for any pass word.
        EXPECT_EQ(t[0], 0) << word;
        Table sorted = t;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < 256; ++i) ASSERT_EQ(sorted[i], i) << word;
    }
}

TEST(KeySchedule, FirstStepsFollowTheAccumulator) {
    // "a" = 97. Step 0 takes 0, leaving 1..255.
    // Step 1: a = 97 mod 255 = 97 → value 98; step 2: a = (194 + 97) mod 254 = 37 → 38.
    Table t = ScheduleKey("a");
    EXPECT_EQ(t[1], 98);
    EXPECT_EQ(t[2], 38);
    // A negative byte: -1 * 1 + 0 = -1 → 254 in 0..254 → remaining[254] = 255.
    EXPECT_EQ(ScheduleKey("\xFF")[1], 255);
}
