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

// The module folder: FOLIO_HOME when set. In an installed toolset, the
// user's working folder (UserWorkingFolder, seeded from InstalledDataFolder);
// the folder of the system's libraries is never used, whoever runs it. In a
// build tree, the folder of the shared object that contains
// `addressInModule`; if that folder cannot be written, the user's working
// folder, seeded with copies of `seedFiles` from the library's folder.
std::string ModuleFolder(const void* addressInModule, std::initializer_list<const char*> seedFiles = {});

// True when libfoliocore runs from the build that made it (its bin/ folder),
// false when it runs from an installed toolset. The build records its own
// folder, so this never depends on who may write where.
bool RunsFromBuildTree();

// The read-only data of an installed toolset (<prefix>/share/folio), found
// from the installed library folder, so a moved or unpacked tree works too.
std::string InstalledDataFolder();

// $XDG_DATA_HOME/folio, else ~/.local/share/folio; created when missing.
std::string UserWorkingFolder();

// Copies every file of `from` (or only the named ones) that `to` lacks; each
// copy appears whole under its name or not at all. Existing files are kept.
void SeedFolder(const std::string& from, const std::string& to,
                std::initializer_list<const char*> names = {});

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
