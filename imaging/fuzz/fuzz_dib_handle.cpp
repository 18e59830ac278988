// libFuzzer target of the handle checks: arbitrary bytes as a caller's DIB
// handle, through the calls that read a handle's header, table and rows.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "folio/handle.hpp"
#include "pixmill.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int width = 1 + data[0] % 40, height = 1 + data[1] % 40;
    folio::UniqueHandle handle(FolioMemAlloc(0, size - 2));
    if (size > 2) {
        folio::HandleLock lock(handle.get());
        std::memcpy(lock.data(), data + 2, size - 2);
    }
    FolioHandle converted = nullptr;
    PXMIsWin30DIB(handle.get(), &converted);
    folio::UniqueHandle ownedConverted(converted);
    PXMImgInfo info{};
    PXMGetImgInfo(handle.get(), &info);
    folio::UniqueHandle fast(PXMImgResample(handle.get(), width, height, 1));
    folio::UniqueHandle slow(PXMImgResample(handle.get(), width, height, 0));
    folio::UniqueHandle copy(PXMCopyHandle(handle.get()));
    return 0;
}
