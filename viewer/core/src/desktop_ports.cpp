/*
 * Desktop implementations of the viewer's ports. CurlFetch downloads a URL into a per-user cache
 * folder. DesktopShell starts detached processes to print or open a file. DefaultViewerSettings
 * fills in the server addresses and the linked image libraries. A download first goes to a
 * uniquely named partial file and is renamed to the URL's cache name only after a complete 2xx
 * transfer and a successful close, so an unfinished body never sits under that name.
 */
#include "viewer/desktop_ports.hpp"

#include <curl/curl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>

#include "folio/files.hpp"
#include "folio/paths.hpp"
#include "folio/process.hpp"

namespace folio::viewer {
namespace {

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

// curl_global_init has to run before any other curl use; call_once runs it exactly once, even when
// CurlFetch objects are built on several threads.
void InitialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// FNV-1a: a stable file name per URL, so one URL keeps one cache file.
std::string CacheName(const std::string& url) {
    // The same URL always hashes to the same "answer-" name with 16 hex digits, so a later
    // download of that URL replaces the earlier cache file.
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : url) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char name[40];
    std::snprintf(name, sizeof name, "answer-%016llx", static_cast<unsigned long long>(hash));
    return name;
}

// Returning fewer bytes than curl handed over makes curl stop with a write error, so a failed disk
// write fails the whole download.
size_t WriteBody(char* data, size_t size, size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

}  // namespace

CurlFetch::CurlFetch(CurlFetchOptions options) : options_(std::move(options)) {
    // An empty cacheFolder falls back to the user's cache folder.
    if (options_.cacheFolder.empty()) options_.cacheFolder = paths::UserCacheFolder();
    InitialiseCurlOnce();
}

std::string CurlFetch::DownloadToCache(const std::string& url) {
    if (!paths::MakeFolders(options_.cacheFolder)) return {};
    std::optional<std::string> partial = paths::MakeUniqueTempFile(options_.cacheFolder, ".partial-", "");
    if (!partial) return {};
    paths::TempFile partialGuard(*partial);
    files::UniqueFile body = files::Open(*partial, "wb");
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!body || !curl) return {};

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Only web requests: an address from a page script must not read local files.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    // NOSIGNAL stops curl from using signals for its timeouts, which matters when transfers run on
    // threads other than the main one.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, options_.connectTimeoutSeconds);
    // Together with LOW_SPEED_TIME, a transfer that stays below 1 byte per second for stallSeconds
    // is aborted.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, options_.stallSeconds);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 512L * 1024L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, body.get());

    CURLcode result = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // A curl error or a status outside 200 to 299 returns an empty path, so a 404 page, for
    // example, never reaches the cache name.
    if (result != CURLE_OK || status < 200 || status > 299) return {};
    // The file is closed before the rename so its buffered bytes get written; a failing close also
    // fails the download.
    if (std::fclose(body.release()) != 0) return {};

    const std::string target = paths::Join(options_.cacheFolder, CacheName(url));
    if (std::rename(partial->c_str(), target.c_str()) != 0) return {};
    return target;
}

DesktopShell::DesktopShell() {
    const char* setting = std::getenv("FOLIO_PRINT_COMMAND");
    // A non-empty FOLIO_PRINT_COMMAND in the environment replaces the configured default; the text
    // is split on whitespace into arguments, so "lp -n 2" gives three words.
    std::istringstream words(setting != nullptr && *setting != '\0' ? setting : FOLIO_PRINT_COMMAND);
    for (std::string word; words >> word;) printCommand_.push_back(word);
    // "lp" is used when neither source holds any word.
    if (printCommand_.empty()) printCommand_.push_back("lp");
}

void DesktopShell::Print(const std::string& path) {
    // The file path goes last, so the example above runs "lp", "-n", "2" and then the path.
    std::vector<std::string> argv = printCommand_;
    argv.push_back(path);
    folio::process::StartDetached(argv);
}

void DesktopShell::Open(const std::string& path) { folio::process::StartDetached({"xdg-open", path}); }

ViewerSettings DefaultViewerSettings(std::string moduleFolder) {
    ViewerSettings settings;
    settings.moduleFolder = std::move(moduleFolder);
    settings.defaultServerUrl = FOLIO_IMAGE_SERVER_URL;
    settings.dialogDefaultServerUrl = FOLIO_IMAGE_SERVER_DIALOG_URL;
    settings.libraries = LinkedImageLibraries();
    return settings;
}

}  // namespace folio::viewer
