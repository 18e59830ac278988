// The exported file functions: whole files streamed block by block through a
// buffered stream, with the process-wide table.
#include <cstdio>
#include <cstring>

#include "block_transform.hpp"
#include "picseal.h"

#ifndef FOLIO_DEFAULT_PASSWORD
#error "FOLIO_DEFAULT_PASSWORD must be set by the build"
#endif

namespace {

picseal::Table g_table{};  // all zero until a pass word is set

constexpr size_t kStreamBuffer = 1 << 20;

class Stream {
  public:
    Stream(const char* path, const char* mode) : file_(path ? std::fopen(path, mode) : nullptr) {
        if (file_ != nullptr) std::setvbuf(file_, nullptr, _IOFBF, kStreamBuffer);
    }
    ~Stream() {
        if (file_ != nullptr) std::fclose(file_);
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    std::FILE* get() const { return file_; }
    // Closes now; false when closing failed or an earlier write failed.
    bool Close() {
        bool ok = std::ferror(file_) == 0;
        ok = std::fclose(file_) == 0 && ok;
        file_ = nullptr;
        return ok;
    }

  private:
    std::FILE* file_;
};

long CloseBoth(Stream& in, Stream& out) {
    bool ok = in.Close();
    ok = out.Close() && ok;
    return ok ? PICSEAL_OK : PICSEAL_CLOSE;
}

bool SamePath(const char* a, const char* b) { return a != nullptr && b != nullptr && std::strcmp(a, b) == 0; }

}  // namespace

extern "C" {

int fnSetPassWD(const char* passWord) {
    const char* effective = (passWord == nullptr || *passWord == '\0') ? FOLIO_DEFAULT_PASSWORD : passWord;
    g_table = picseal::ScheduleKey(effective);
    return 1;
}

long fnPicseal(const char* sourcePath, const char* targetPath) {
    if (SamePath(sourcePath, targetPath)) return PICSEAL_SAME_PATH;
    Stream in(sourcePath, "rb");
    if (in.get() == nullptr) return PICSEAL_SOURCE_OPEN;
    Stream out(targetPath, "w+b");
    if (out.get() == nullptr) return PICSEAL_TARGET_CREATE;  // the source closes itself

    const picseal::Key key(g_table);
    picseal::Block block;
    while (!std::feof(in.get())) {
        block.fill(0);
        size_t got = std::fread(block.data(), 1, block.size(), in.get());
        // A read error ends the file like the read error of deciphering does.
        if (got < block.size() && std::ferror(in.get())) {
            CloseBoth(in, out);
            return PICSEAL_READ;
        }
        if (got < block.size()) block[255] = static_cast<uint8_t>(got);
        picseal::EncipherBlock(block, key);
        if (std::fwrite(block.data(), 1, block.size(), out.get()) != block.size()) break;
    }
    return CloseBoth(in, out);
}

long fnImageDecrypt(const char* sourcePath, const char* targetPath) {
    if (SamePath(sourcePath, targetPath)) return PICSEAL_SAME_PATH;
    Stream in(sourcePath, "rb");
    if (in.get() == nullptr) return PICSEAL_SOURCE_OPEN;
    Stream out(targetPath, "w+b");
    if (out.get() == nullptr) return PICSEAL_TARGET_CREATE;  // the source closes itself

    const picseal::Key key(g_table);
    picseal::Block block{};
    picseal::Block pending;
    size_t got = std::fread(block.data(), 1, block.size(), in.get());
    if (!std::feof(in.get())) {
        for (;;) {
            if (got < block.size()) {  // short without end of input: a read error
                CloseBoth(in, out);
                return PICSEAL_READ;
            }
            pending = block;
            picseal::DecipherBlock(pending, key);
            block.fill(0);
            got = std::fread(block.data(), 1, block.size(), in.get());
            if (std::feof(in.get())) {
                std::fwrite(pending.data(), 1, pending[255], out.get());
                break;
            }
            if (std::fwrite(pending.data(), 1, pending.size(), out.get()) != pending.size()) break;
        }
    }
    return CloseBoth(in, out);
}

}  // extern "C"
