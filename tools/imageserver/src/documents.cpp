/*
 * Builds the server's answer for one image number. A canned .answer file is returned as it stands.
 * Otherwise the regular, non-hidden files of the number's folder are sorted by path, and each is
 * enciphered by fnPicseal into a temporary file and appended as an index|length|bytes record after
 * a count, name and version header. Enciphered bytes are cached per path together with the file's
 * time and size, and cache lookups and cipher calls run under one mutex.
 */
#include "documents.hpp"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "folio/paths.hpp"
#include "folio/text.hpp"
#include "picseal.h"

namespace folio::imageserver {
namespace fs = std::filesystem;

namespace {

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The answer for an unusable number, an empty folder or a failed page: no records.
std::string EmptyAnswer() { return "count=0&name=&version=1&"; }

}  // namespace

bool IsPlainNumber(const std::string& number) {
    // Rejects names that resolve to the root itself or its parent, and any name holding a
    // separator or NUL, so root_ / number stays one level below root_.
    if (number.empty() || number == "." || number == "..") return false;
    return number.find_first_of("/\\") == std::string::npos && number.find('\0') == std::string::npos;
}

DocumentStore::DocumentStore(fs::path root) : root_(std::move(root)) {}

bool DocumentStore::Encipher(const fs::path& page, std::string& bytes) {
    std::error_code ec;
    const auto modified = fs::last_write_time(page, ec);
    const auto size = fs::file_size(page, ec);
    if (ec) return false;
    const std::string key = page.string();
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = cache_.find(key);
    // A cached result is reused only while both the time and the size still match; any change
    // enciphers the page again.
    if (found != cache_.end() && found->second.modified == modified && found->second.size == size) {
        bytes = found->second.bytes;
        return true;
    }
    std::optional<std::string> target =
        paths::MakeUniqueTempFile(paths::UserTempFolder(), "folio-imaged-", ".bin");
    if (!target) return false;
    paths::TempFile guard(*target);
    // fnPicseal reads the page and writes the enciphered copy to the temporary file; a non-zero
    // result fails the page.
    if (fnPicseal(key.c_str(), target->c_str()) != 0) return false;
    bytes = ReadWhole(*target);
    cache_[key] = Enciphered{modified, size, bytes};
    return true;
}

Answer DocumentStore::AnswerFor(const std::string& number) {
    Answer answer;
    // Only names directly under the root: an image number never leads elsewhere.
    if (!IsPlainNumber(number)) {
        answer.body = EmptyAnswer();
        return answer;
    }
    std::error_code ec;
    const fs::path canned = root_ / (number + ".answer");
    if (fs::is_regular_file(canned, ec)) {
        answer.body = ReadWhole(canned);
        answer.canned = true;
        return answer;
    }
    const fs::path folder = root_ / number;
    std::vector<fs::path> pages;
    if (fs::is_directory(folder, ec)) {
        // Names starting with a dot are skipped, and the entries are sorted afterwards because
        // directory_iterator order is unspecified.
        for (const auto& entry : fs::directory_iterator(folder, ec))
            if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                pages.push_back(entry.path());
    }
    std::sort(pages.begin(), pages.end());
    if (pages.empty()) {
        answer.body = EmptyAnswer();
        return answer;
    }
    // The picture type in the name comes from the first page only, without its dot, and is jpg
    // when that page has no extension; for folder 1001 holding p01.jpg the name is 1001.jpg.
    std::string extension = pages.front().extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    if (extension.empty()) extension = "jpg";

    // The answer's text items are GBK, as the viewer reads them; a folder
    // name GBK cannot hold goes out as it stands.
    const std::string name = number + "." + extension;
    std::string body = "count=" + std::to_string(pages.size()) +
                       "&name=" + text::Utf8ToGbk(name).value_or(name) + "&version=1&";
    for (size_t i = 0; i < pages.size(); ++i) {
        std::string bytes;
        if (!Encipher(pages[i], bytes)) {
            // One page that cannot be enciphered turns the whole answer into the empty one.
            answer.body = EmptyAnswer();
            return answer;
        }
        // Each record is its index from 0, its byte length, the bytes, then CRLF; the length
        // rather than a separator marks where the bytes end, since they may hold any byte.
        body += std::to_string(i) + "|" + std::to_string(bytes.size()) + "|";
        body += bytes;
        body += "\r\n";
    }
    answer.body = std::move(body);
    answer.pages = static_cast<int>(pages.size());
    return answer;
}

}  // namespace folio::imageserver
