// Reading the image server's answer and writing its pages into page files.
#include "viewer/answer.hpp"

#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstring>
#include <memory>

#include "folio/files.hpp"
#include "folio/paths.hpp"
#include "folio/text.hpp"

namespace folio::viewer {
namespace {

using Window = std::array<char, kItemWindowSize>;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Where the item ends ("&") and where its value starts, in a window.
struct ItemSpan {
    bool found = false;
    size_t ampersand = 0;
    size_t valueStart = 1;  // after the last "=" before the "&"; the second byte when there is none
};

ItemSpan ScanItem(const Window& window) {
    ItemSpan span;
    for (size_t i = 0; i < window.size(); ++i) {
        if (window[i] == '=') {
            span.valueStart = i + 1;
        } else if (window[i] == '&') {
            span.found = true;
            span.ampersand = i;
            return span;
        }
    }
    return span;
}

// Fills the window from the file's current position; bytes not read keep
// what the window held before.
void ReadWindow(std::FILE* file, Window& window) { (void)std::fread(window.data(), 1, window.size(), file); }

long FileSize(std::FILE* file) {
    off_t here = ftello(file);
    if (here < 0 || fseeko(file, 0, SEEK_END) != 0) return -1;
    off_t size = ftello(file);
    if (fseeko(file, here, SEEK_SET) != 0) return -1;
    return static_cast<long>(size);
}

// Copies size bytes of the answer from offset into a new page file. The
// kernel copies file to file where it can; otherwise the bytes go through
// one buffer of the record's size.
bool CopyIntoPageFile(const std::string& path, std::FILE* answer, long offset, size_t size) {
    files::UniqueFile out = files::Open(path, "w+b");
    if (!out) return false;
    loff_t from = offset;
    size_t done = 0;
    while (done < size) {
        ssize_t n = copy_file_range(fileno(answer), &from, fileno(out.get()), nullptr, size - done, 0);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    if (done < size) {
        std::vector<char> data(size - done);
        size_t got = 0;
        while (got < data.size()) {
            if (fseeko(answer, offset + static_cast<long>(done + got), SEEK_SET) != 0) return false;
            size_t n = std::fread(data.data() + got, 1, data.size() - got, answer);
            if (n == 0) return false;
            got += n;
        }
        if (fseeko(out.get(), static_cast<off_t>(done), SEEK_SET) != 0 ||
            std::fwrite(data.data(), 1, data.size(), out.get()) != data.size())
            return false;
    }
    return std::fclose(out.release()) == 0;
}

// A page file that could not be written whole is not left behind.
bool WritePageFile(const std::string& path, std::FILE* answer, long offset, size_t size) {
    if (CopyIntoPageFile(path, answer, offset, size)) return true;
    std::remove(path.c_str());
    return false;
}

}  // namespace

int ReadNumber(const char* begin, const char* end) {
    const char* p = begin;
    while (p < end && IsBlank(*p)) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = (*p++ == '-');
    long long value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

int ReadCountItem(std::FILE* file, long& offset) {
    Window window{};
    if (fseeko(file, 0, SEEK_SET) != 0) return 0;
    ReadWindow(file, window);
    ItemSpan span = ScanItem(window);
    if (!span.found) return 0;
    offset = static_cast<long>(span.ampersand) + 1;
    return ReadNumber(window.data() + span.valueStart, window.data() + window.size());
}

std::string ReadTextItem(std::FILE* file, long& offset) {
    if (fseeko(file, offset, SEEK_SET) != 0) return {};
    Window window{};
    ReadWindow(file, window);
    ItemSpan span = ScanItem(window);
    if (!span.found) return {};
    offset += static_cast<long>(span.ampersand) + 1;
    if (span.valueStart >= span.ampersand) return {};
    std::string value(window.data() + span.valueStart, span.ampersand - span.valueStart);
    // The value is a C string: a NUL byte ends it. The server writes its texts
    // in GBK; inside they are UTF-8, and bytes that are no GBK become "_".
    value.resize(std::strlen(value.c_str()));
    return text::GbkToUtf8Replacing(value);
}

std::optional<PageName> DerivePageName(std::string_view nameItem) {
    size_t cut = nameItem.find_last_of("\\/:");
    if (cut != std::string_view::npos) nameItem.remove_prefix(cut + 1);
    if (nameItem.empty()) return std::nullopt;
    size_t dot = nameItem.find('.');
    if (dot == std::string_view::npos) return PageName{std::string(nameItem), "jpg"};
    return PageName{std::string(nameItem.substr(0, dot)), std::string(nameItem.substr(dot + 1))};
}

std::string PageFileName(const PageName& name, int index) {
    char number[16];
    std::snprintf(number, sizeof number, "%.3d", index);
    return name.base + number + "." + name.extension;
}

bool ExtractPages(std::FILE* file, long& offset, int count, const PageName& name,
                  const std::string& tempFolder, std::vector<std::string>& pageList) {
    // Cleared once: bytes of an earlier record stay where a short read does not reach.
    Window window{};
    const long fileSize = FileSize(file);
    if (fileSize < 0 || fseeko(file, offset, SEEK_SET) != 0) return false;

    for (int i = 0; i < count; ++i) {
        const size_t got = std::fread(window.data(), 1, window.size(), file);
        int size = 0;
        const char* first = static_cast<const char*>(std::memchr(window.data(), '|', window.size()));
        if (first != nullptr) {
            const char* end = window.data() + window.size();
            const char* second = static_cast<const char*>(std::memchr(first + 1, '|', end - (first + 1)));
            if (second != nullptr) {
                size = ReadNumber(first + 1, end);
                offset += static_cast<long>(second - window.data()) + 1;
            }
        }
        if (i == 0 && size == 0) return false;
        // Past the end of the answer the window no longer changes: a record
        // without size here means every further one is empty too. The result is
        // the same as running the loop to the count, without a hostile count
        // keeping it busy for billions of rounds.
        if (got == 0 && size == 0) break;
        if (fseeko(file, offset, SEEK_SET) != 0) return false;
        if (size == 0) continue;  // no page file for this record; the numbering keeps a gap

        // A size beyond what is left of the answer (or below 0) cannot be read:
        // refuse it before allocating anything.
        if (size < 0 || size > fileSize - offset) return false;
        std::string fileName = PageFileName(name, i);
        if (!WritePageFile(paths::Join(tempFolder, fileName), file, offset, static_cast<size_t>(size)))
            return false;
        pageList.push_back(fileName);

        offset += size + 2;
        if (fseeko(file, offset, SEEK_SET) != 0) break;
    }
    return true;
}

std::string SafeFileNamePart(std::string_view text) {
    std::string safe(text);
    for (char& c : safe) {
        if (c == '/' || c == '\\') c = '_';
    }
    if (safe == "." || safe == "..") safe.assign(safe.size(), '_');
    return safe;
}

}  // namespace folio::viewer
