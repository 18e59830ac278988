// The exported file functions: whole files streamed block by block with the
// process-wide table.
#include <cstring>

#include "block_stream.hpp"
#include "block_transform.hpp"
#include "picseal.h"

#ifndef FOLIO_DEFAULT_PASSWORD
#error "FOLIO_DEFAULT_PASSWORD must be set by the build"
#endif

namespace {

picseal::Table g_table{};  // all zero until a pass word is set

using picseal::Block;
using picseal::kBlockSize;

bool SamePath(const char* a, const char* b) { return a != nullptr && b != nullptr && std::strcmp(a, b) == 0; }

// Closes the source, then the target.
long CloseBoth(picseal::BlockReader& in, picseal::BlockWriter& out) {
    bool ok = in.Close();
    ok = out.Close() && ok;
    return ok ? PICSEAL_OK : PICSEAL_CLOSE;
}

Block& AsBlock(uint8_t* bytes) { return *reinterpret_cast<Block*>(bytes); }

}  // namespace

extern "C" {

int fnSetPassWD(const char* passWord) {
    const char* effective = (passWord == nullptr || *passWord == '\0') ? FOLIO_DEFAULT_PASSWORD : passWord;
    g_table = picseal::ScheduleKey(effective);
    return 1;
}

long fnPicseal(const char* sourcePath, const char* targetPath) {
    if (SamePath(sourcePath, targetPath)) return PICSEAL_SAME_PATH;
    picseal::BlockReader in(sourcePath);
    if (!in.isOpen()) return PICSEAL_SOURCE_OPEN;
    picseal::BlockWriter out(targetPath, in.capacity() + picseal::kBlockSize);
    if (!out.isOpen()) return PICSEAL_TARGET_CREATE;  // the source closes itself

    const picseal::Key key(g_table);
    while (!in.atEnd()) {
        const uint8_t* data;
        size_t got = in.Read(data, kBlockSize);
        // A read error ends the file the way it ends deciphering.
        if (got < kBlockSize && in.failed()) {
            CloseBoth(in, out);
            return PICSEAL_READ;
        }
        uint8_t* block = out.Reserve(kBlockSize);
        std::memcpy(block, data, got);
        if (got < kBlockSize) {
            std::memset(block + got, 0, kBlockSize - got);
            block[kBlockSize - 1] = static_cast<uint8_t>(got);
        }
        picseal::EncipherBlock(AsBlock(block), key);
        out.Commit(kBlockSize);
    }
    return CloseBoth(in, out);
}

long fnImageDecrypt(const char* sourcePath, const char* targetPath) {
    if (SamePath(sourcePath, targetPath)) return PICSEAL_SAME_PATH;
    picseal::BlockReader in(sourcePath);
    if (!in.isOpen()) return PICSEAL_SOURCE_OPEN;
    picseal::BlockWriter out(targetPath, in.capacity() + picseal::kBlockSize);
    if (!out.isOpen()) return PICSEAL_TARGET_CREATE;

    const picseal::Key key(g_table);
    const uint8_t* data;
    size_t got = in.Read(data, kBlockSize);
    if (!in.atEnd()) {
        for (;;) {
            if (got < kBlockSize) {  // short without end of input: a read error
                CloseBoth(in, out);
                return PICSEAL_READ;
            }
            // The pending block is deciphered where it will be written; it
            // counts once the next read shows whether it was the last one.
            uint8_t* pending = out.Reserve(kBlockSize);
            std::memcpy(pending, data, kBlockSize);
            picseal::DecipherBlock(AsBlock(pending), key);
            got = in.Read(data, kBlockSize);
            if (in.atEnd()) {
                out.Commit(pending[kBlockSize - 1]);
                break;
            }
            out.Commit(kBlockSize);
        }
    }
    return CloseBoth(in, out);
}

}  // extern "C"
