// Shows the wait cursor for as long as it lives.
#pragma once

#include "viewer/ports.hpp"

namespace folio::viewer {

class WaitCursor {
  public:
    explicit WaitCursor(WindowPort& window) : window_(window) { window_.SetWaitCursor(true); }
    ~WaitCursor() { window_.SetWaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

  private:
    WindowPort& window_;
};

}  // namespace folio::viewer
