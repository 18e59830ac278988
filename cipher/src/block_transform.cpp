#include "block_transform.hpp"

#include <cstring>
#include <vector>

namespace picseal {
namespace {

bool IsAllZero(const Table& table) {
    for (int32_t v : table)
        if (v != 0) return false;
    return true;
}

uint64_t LoadWord(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

void StoreWord(uint8_t* p, uint64_t w) { std::memcpy(p, &w, sizeof w); }

// With the all-zero table every step swaps with byte 0, so the encipher
// steps reduce to out[0] = in[255], out[i] = in[i] ^ in[i-1].
void EncipherWithZeroTable(Block& b) {
    uint8_t last = b[255];
    uint8_t carry = 0;  // in[i-1] for the first byte of each word; in[-1] acts as in[0]^in[0]
    for (int w = 0; w < kBlockSize; w += 8) {
        uint64_t x = LoadWord(&b[w]);
        uint64_t previous = (x << 8) | carry;  // byte k holds in[w+k-1]
        carry = static_cast<uint8_t>(x >> 56);
        StoreWord(&b[w], x ^ previous);
    }
    b[0] = last;
}

// The inverse: out[i] = in[0] ^ in[i+1] ^ in[i+2] ^ ... ^ in[255], a suffix
// XOR computed a word at a time from the end of the block.
void DecipherWithZeroTable(Block& b) {
    const uint64_t first = b[0] * 0x0101010101010101ull;
    uint64_t after = 0;  // XOR of all bytes behind the current word, in every byte lane
    for (int w = kBlockSize - 8; w >= 0; w -= 8) {
        uint64_t x = LoadWord(&b[w]);
        uint64_t inclusive = x;  // byte k: XOR of bytes k..7 of this word
        inclusive ^= inclusive >> 8;
        inclusive ^= inclusive >> 16;
        inclusive ^= inclusive >> 32;
        uint64_t exclusive = inclusive >> 8;  // byte k: XOR of bytes k+1..7
        StoreWord(&b[w], exclusive ^ after ^ first);
        after ^= (inclusive & 0xFF) * 0x0101010101010101ull;
    }
}

}  // namespace

Table ScheduleKey(std::string_view passWord) {
    std::vector<int32_t> remaining(kBlockSize);
    for (int i = 0; i < kBlockSize; ++i) remaining[i] = i;
    Table table{};
    int64_t a = 0;
    size_t p = 0;
    for (int s = 0; s < kBlockSize; ++s) {
        const int64_t n = kBlockSize - s;
        // Each byte counts as a signed 8-bit number. A byte of 128..255 is
        // negative, so the remainder is taken in 0..n-1 (floored), which
        // keeps every pick inside the list.
        const int64_t byte = static_cast<int8_t>(passWord[p]);
        a = ((byte * s + a) % n + n) % n;
        table[s] = remaining[a];
        remaining.erase(remaining.begin() + a);
        if (++p >= passWord.size()) p = 0;
    }
    return table;
}

Key::Key(const Table& t) : table(t), allZero(IsAllZero(t)) {}

void EncipherBlock(Block& b, const Key& key) {
    if (key.allZero) return EncipherWithZeroTable(b);
    const Table& t = key.table;
    for (int i = 0; i < kBlockSize; ++i) {
        const uint8_t x = b[i];
        const uint8_t y = b[t[i] & 0xFF];
        b[i] = x ^ y;
        b[t[i] & 0xFF] = x;
    }
}

void DecipherBlock(Block& b, const Key& key) {
    if (key.allZero) return DecipherWithZeroTable(b);
    const Table& t = key.table;
    for (int i = kBlockSize - 1; i >= 0; --i) {
        const uint8_t a = b[t[i] & 0xFF];
        b[t[i] & 0xFF] = a ^ b[i];
        b[i] = a;
    }
}

}  // namespace picseal
