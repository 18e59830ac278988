// The download root in the control's config.ini: key "ImagePath" of section
// "ConfigInfo", read afresh on every use (never cached).
#pragma once

#include <string>

namespace folio::download {

// The user's home folder with a trailing "/".
std::string DefaultImageRoot();
// "ImagePath", or the default when the key (or the file) is missing. Nothing is written.
std::string ReadImageRoot(const std::string& configPath);
// Stores the value unchanged (no check, no "/" added; empty stays empty).
bool WriteImageRoot(const std::string& configPath, const std::string& value);

}  // namespace folio::download
