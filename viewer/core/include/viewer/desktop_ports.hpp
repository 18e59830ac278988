// The real fetch and shell ports: libcurl into the per-user cache folder, and
// print and open through detached desktop programs.
#pragma once

#include <string>
#include <vector>

#include "viewer/image_libraries.hpp"
#include "viewer/ports.hpp"
#include "viewer/viewer_window.hpp"

namespace folio::viewer {

struct CurlFetchOptions {
    std::string cacheFolder;          // the per-user cache folder when empty
    long connectTimeoutSeconds = 15;  // never an endless wait for the server
    long stallSeconds = 30;           // a transfer that brings no byte for this long fails
};

// GET over HTTP or HTTPS; the body lands in the cache folder under a name made
// from the URL. A status outside 200..299, a network error, a connect time-out
// or a stall give "". The URL is sent as it is given, without escaping.
class CurlFetch : public FetchPort {
  public:
    explicit CurlFetch(CurlFetchOptions options = {});
    std::string DownloadToCache(const std::string& url) override;

  private:
    CurlFetchOptions options_;
};

// Print: the print command (FOLIO_PRINT_COMMAND, else the build's setting,
// "lp" by default) with the file; open: xdg-open. Both detached.
class DesktopShell : public ShellPort {
  public:
    DesktopShell();
    void Print(const std::string& path) override;
    void Open(const std::string& path) override;
    const std::vector<std::string>& PrintCommand() const { return printCommand_; }

  private:
    std::vector<std::string> printCommand_;
};

// Settings from the build: server addresses, the linked image libraries.
ViewerSettings DefaultViewerSettings(std::string moduleFolder);

}  // namespace folio::viewer
