// The image server's answer: a count item, a name item and a version item
// (each "key=value&"), then one record per page: "X|size|", size bytes of the
// enciphered page, 2 bytes that are never read. Items and record headers are
// looked for in windows of 260 bytes; numbers read the way C's atoi reads.
// Shared by the viewer and the download control.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folio::viewer {

inline constexpr size_t kItemWindowSize = 260;

// atoi over [begin, end): leading blanks, a sign, digits; no digits give 0.
// Values beyond the int range saturate.
int ReadNumber(const char* begin, const char* end);

// The count item at the start of the file; offset moves behind its "&".
// No "&" in the window: 0, offset unchanged.
int ReadCountItem(std::FILE* file, long& offset);

// The item at offset; offset moves behind its "&". No "&": "", offset unchanged.
// The value is read as GBK and returned in UTF-8; a byte that starts no GBK
// character becomes "_".
std::string ReadTextItem(std::FILE* file, long& offset);

// Base name and extension of the page files, from the name item.
struct PageName {
    std::string base;
    std::string extension;
};

// Drops everything up to the last "\", "/" or ":"; nullopt when nothing is left.
// "ab.tif" -> (ab, tif); "a.b.tif" -> (a, b.tif); "scan" -> (scan, jpg).
std::optional<PageName> DerivePageName(std::string_view nameItem);

// "%s%.3d.%s" with base, index and extension: ab000.tif.
std::string PageFileName(const PageName& name, int index);

// Writes each record of the answer into its page file in tempFolder and
// appends the file names to pageList. False when the first record has no
// size, a record's data end early or are larger than what is left of the
// answer, or a page file cannot be written.
bool ExtractPages(std::FILE* file, long& offset, int count, const PageName& name,
                  const std::string& tempFolder, std::vector<std::string>& pageList);

// The text with every character that could make it a path ("/", "\", a whole
// name of "." or "..") replaced by "_", for use inside a file name.
std::string SafeFileNamePart(std::string_view text);

}  // namespace folio::viewer
