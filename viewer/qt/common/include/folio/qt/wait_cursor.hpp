// The application-wide wait cursor, nestable: SetWaitCursor(true) and
// SetWaitCursor(false) come in pairs (downloads and saves may nest).
#pragma once

namespace folio::qt {

void SetWaitCursor(bool on);
// How many SetWaitCursor(true) are not yet matched; 0 when the cursor is normal.
int WaitCursorDepth();

class ScopedWaitCursor {
  public:
    ScopedWaitCursor() { SetWaitCursor(true); }
    ~ScopedWaitCursor() { SetWaitCursor(false); }
    ScopedWaitCursor(const ScopedWaitCursor&) = delete;
    ScopedWaitCursor& operator=(const ScopedWaitCursor&) = delete;
};

}  // namespace folio::qt
