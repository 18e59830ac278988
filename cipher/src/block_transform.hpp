// The keyed 256-byte block transform. A table T of 256 indexes drives a
// sequence of swap-and-XOR steps; decipher runs the steps backwards.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace picseal {

inline constexpr int kBlockSize = 256;
using Block = std::array<uint8_t, kBlockSize>;
using Table = std::array<int32_t, kBlockSize>;

// Builds the table from a pass word of at least one byte.
Table ScheduleKey(std::string_view passWord);

// A table ready for use: the all-zero table (the state before any pass word
// is set, and the one the image server uses) has a much shorter form.
struct Key {
    explicit Key(const Table& table);
    Table table;
    bool allZero;
};

// In-place transforms of one block; exact inverses of each other for any
// table of values 0..255, the all-zero table included.
void EncipherBlock(Block& block, const Key& key);
void DecipherBlock(Block& block, const Key& key);

}  // namespace picseal
