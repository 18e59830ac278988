// The one look of every Folio window (viewer, download control, desktop
// tool): the Fusion style with the toolset's light blue-grey palette.
#pragma once

namespace folio::qt {

// Sets the style and palette on the running QApplication.
void ApplyFolioStyle();

}  // namespace folio::qt
