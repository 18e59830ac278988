/*
 * Gives each TempPath a unique file in the user's temporary folder and unlinks it when the
 * TempPath is destroyed.
 */
#include "test_support.hpp"

#include <unistd.h>

#include "folio/paths.hpp"

namespace kittest {

// When no unique file can be made, the path stays empty, and the destructor then skips unlink.
TempPath::TempPath(const std::string& suffix)
    : path_(
          folio::paths::MakeUniqueTempFile(folio::paths::UserTempFolder(), "kittest-", suffix).value_or("")) {
}

TempPath::~TempPath() {
    if (!path_.empty()) unlink(path_.c_str());
}

}  // namespace kittest
