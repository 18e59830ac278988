// Paths and folders. Joins use one '/'. The module folder is where a
// control keeps config.ini, temp/, print/ and its watermark picture.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace folio::paths {

// a + "/" + b with exactly one separator between them; either side may be empty.
std::string Join(std::string_view a, std::string_view b);

// The folder part of a path ("" when it has none), and the name part.
std::string Folder(std::string_view path);
std::string FileName(std::string_view path);

// FOLIO_HOME when set; else the folder of the shared object that contains
// `addressInModule`; if that folder cannot be written (an installed system),
// $XDG_DATA_HOME/folio (or ~/.local/share/folio), created, and seeded with
// copies of `seedFiles` from the library's folder when they are not there yet.
std::string ModuleFolder(const void* addressInModule, std::initializer_list<const char*> seedFiles = {});

// The folder of the shared object or program that contains the address.
std::string LibraryFolder(const void* addressInModule);

// $TMPDIR, else /tmp.
std::string UserTempFolder();

// $XDG_CACHE_HOME/folio, else ~/.cache/folio; created when missing.
std::string UserCacheFolder();

// The user's home folder (HOME, else the password database).
std::string HomeFolder();

// Creates the folder and its parents; true when it exists afterwards.
bool MakeFolders(const std::string& path);

// A new empty file "<folder>/<prefix>XXXXXX<suffix>" made with mkstemps, so
// no two calls share one; nullopt when the folder cannot be written.
std::optional<std::string> MakeUniqueTempFile(std::string_view folder, std::string_view prefix,
                                              std::string_view suffix);

// Removes the file when it goes out of scope.
class TempFile {
  public:
    explicit TempFile(std::string path) : path_(std::move(path)) {}
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace folio::paths
