// The last-error text: one buffer per thread, empty when the thread starts.
#include "frame/last_error.hpp"

#include <cstring>

#include "pixmill.h"

namespace pixmill {
namespace {
thread_local char lastError[kLastErrorCapacity] = {};
}

void ClearLastError() { lastError[0] = '\0'; }

void SetLastError(std::string_view text) {
    size_t length = text.size() < kLastErrorCapacity - 1 ? text.size() : kLastErrorCapacity - 1;
    std::memcpy(lastError, text.data(), length);
    lastError[length] = '\0';
}

const char* LastErrorText() { return lastError; }

}  // namespace pixmill

// Ordinal 1: the calling thread's buffer itself; the one call that leaves the
// text as it is.
extern "C" PXM_API const char* PXMGetLastErrorInfo(void) { return pixmill::LastErrorText(); }
