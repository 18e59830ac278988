// The image libraries keep their last-outcome texts process-wide, so no two
// instances may call into them at the same time: every call the agent makes,
// through the viewer core or on its own, holds this one lock.
#pragma once

#include <mutex>

#include "viewer/image_libraries.hpp"

namespace folio::bridge {

std::mutex& ImageLibraryLock();

// The linked libraries with each call made under ImageLibraryLock().
viewer::ImageLibraries SerializedLibraries(viewer::ImageLibraries libraries);

}  // namespace folio::bridge
