// Where a document goes: the document folder below the download root, its
// missing levels created one at a time, and the download path shown and
// opened by the dialog.
#pragma once

#include <string>

namespace folio::download {

// Walks a path that ends with "/" one "/"-terminated part at a time. The first
// part stands where a drive would (empty for an absolute path) and is never
// created; each further level is created unless a folder of that name
// exists. The walk stops at the first empty part ("//"); a last part not
// followed by "/" is not created. Failures are not looked at: the writes
// into a missing folder report them.
void CreateMissingFolders(const std::string& path);

// root + folderPath + "/", its missing levels created, then with every
// trailing "/" removed. The root is a plain prefix: it is expected to end with "/".
std::string MakeDocumentFolder(const std::string& root, const std::string& folderPath);

// The folder up to (not including) its last "/"; "" when it has none.
std::string DownloadPathOf(const std::string& documentFolder);

// The folder's last name: what follows its last "/" (all of it without one).
std::string LastFolderName(const std::string& documentFolder);

}  // namespace folio::download
