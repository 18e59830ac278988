// The agent's folder picker works on folders below the user's home folder
// only, named by a path relative to it. A page never names a path of its own:
// it can only browse and pick inside the home folder while the agent asks.
// Hidden folders (".name") are neither listed nor accepted, and a link that
// leads out of the home folder is refused.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace folio::bridge {

class HomeFolders {
  public:
    explicit HomeFolders(std::string home);

    // The absolute folder for `relative` ("" is the home folder itself);
    // nullopt when a part is empty, ".", "..", hidden, or the folder does not
    // exist or lies outside the home folder.
    std::optional<std::string> Resolve(const std::string& relative) const;
    // The visible sub-folders of `relative`, sorted; nullopt as for Resolve.
    std::optional<std::vector<std::string>> List(const std::string& relative) const;
    // Makes the folder `name` inside `relative`; false for a bad name or place.
    bool Make(const std::string& relative, const std::string& name) const;

    const std::string& Home() const { return home_; }

  private:
    std::string home_;  // canonical
};

// True when `name` can be one folder name: not empty, no "/", not "." or
// "..", not hidden, no control characters, at most 255 bytes.
bool IsPlainFolderName(const std::string& name);

}  // namespace folio::bridge
