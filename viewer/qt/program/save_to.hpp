// folioview --save-to: loads a record and saves every page into a folder
// without a window; message boxes are written to stderr.
#pragma once

#include <string>

namespace folio::view {

// 0 when the record loaded and every page was written, 1 otherwise.
int SaveRecordTo(const std::string& moduleFolder, const std::string& imageNumber, const std::string& folder);

}  // namespace folio::view
