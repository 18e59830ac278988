/*
 * Reads and edits INI text held as a list of lines, with each line's body kept apart from its line
 * end so that unchanged lines are written back exactly. Lookups walk the lines, track whether the
 * latest section header matched, and return the first matching key. Writing finds the first
 * matching section, then replaces the key's line, inserts a line after the section's last
 * non-blank line, or appends a new section. The file functions read the file and call the text
 * ones; WriteProfileString rewrites the file through a temporary file.
 */
#include "folio/ini.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <vector>

#include "folio/files.hpp"
#include "folio/text.hpp"

namespace folio::ini {
namespace {

struct Line {
    std::string_view body;  // without the line end
    std::string_view end;   // "\n", "\r\n" or "" for the last line
};

// "a\r\nb" gives {"a", "\r\n"} and {"b", ""}. A final "\n" adds no empty line, and empty text
// gives no lines.
std::vector<Line> SplitLines(std::string_view text) {
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) {
            lines.push_back({text.substr(pos), {}});
            break;
        }
        size_t bodyEnd = (nl > pos && text[nl - 1] == '\r') ? nl - 1 : nl;
        lines.push_back({text.substr(pos, bodyEnd - pos), text.substr(bodyEnd, nl + 1 - bodyEnd)});
        pos = nl + 1;
    }
    return lines;
}

std::string_view Trim(std::string_view s) {
    const char* blanks = " \t\r\n\v\f";
    size_t b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // Only ASCII letters fold; bytes of 0x80 and above, as in UTF-8 names, must match exactly.
        if (x < 0x80 && y < 0x80) {
            if (std::tolower(x) != std::tolower(y)) return false;
        } else if (x != y) {
            return false;
        }
    }
    return true;
}

// "[name]" → name; nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view body) {
    std::string_view t = Trim(body);
    // Anything after the first ']' is ignored: "[a] x" names section "a", and "[]" names the empty
    // one.
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    size_t close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

// "key = value" → key and value; nullopt for comments and lines without '='.
struct Entry {
    std::string_view key, value;
};
std::optional<Entry> ParseEntry(std::string_view body) {
    std::string_view t = Trim(body);
    if (t.empty() || t.front() == ';' || t.front() == '#') return std::nullopt;
    // The first '=' splits the line, so a value may itself hold '='. Quotes are dropped only as a
    // matching pair.
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view value = Trim(t.substr(eq + 1));
    if (value.size() >= 2 &&
        ((value.front() == '"' && value.back() == '"') || (value.front() == '\'' && value.back() == '\'')))
        value = value.substr(1, value.size() - 2);
    return Entry{Trim(t.substr(0, eq)), value};
}

std::string Truncate(std::string_view value, size_t bufferSize) {
    if (bufferSize == 0) return {};
    return text::TruncateUtf8(value, bufferSize - 1);
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::string text;
    if (files::ReadWholeFile(path, text) != files::ReadResult::kRead) return std::nullopt;
    return text;
}

}  // namespace

std::string GetProfileStringFromText(std::string_view text, std::string_view section, std::string_view key,
                                     std::string_view fallback, size_t bufferSize) {
    bool inSection = false;
    for (const Line& line : SplitLines(text)) {
        if (auto name = SectionName(line.body)) {
            // Every header is tested anew, so a later section of the same name is searched too.
            inSection = SameName(*name, Trim(section));
            continue;
        }
        if (!inSection) continue;
        if (auto entry = ParseEntry(line.body); entry && SameName(entry->key, Trim(key)))
            return Truncate(entry->value, bufferSize);
    }
    // The fallback is trimmed and cut like a found value.
    return Truncate(Trim(fallback), bufferSize);
}

std::string GetProfileString(std::string_view section, std::string_view key, std::string_view fallback,
                             const std::string& path, size_t bufferSize) {
    auto text = ReadWholeFile(path);
    return GetProfileStringFromText(text ? *text : std::string_view{}, section, key, fallback, bufferSize);
}

int GetProfileInt(std::string_view section, std::string_view key, int fallback, const std::string& path) {
    // The marker tells a key that is present but empty from a missing one: "key=" gives atoi("") =
    // 0, not the fallback.
    const std::string missing = "\x01missing";
    std::string value = GetProfileString(section, key, missing, path);
    if (value == missing) return fallback;
    return std::atoi(value.c_str());
}

std::string WriteProfileStringToText(std::string_view text, std::string_view section, std::string_view key,
                                     std::string_view value) {
    std::vector<Line> lines = SplitLines(text);
    // New lines follow the file's own line end.
    std::string_view eol = "\n";
    // The first line that has an end sets eol; text with no line end at all gets "\n".
    for (const Line& l : lines)
        if (!l.end.empty()) {
            eol = l.end;
            break;
        }
    // The key is stored trimmed and the value exactly as given.
    std::string newEntry = std::string(Trim(key)) + "=" + std::string(value);

    std::optional<size_t> sectionLine, lastInSection, keyLine;
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (auto name = SectionName(lines[i].body)) {
            if (inSection) break;  // the first matching section is the one used
            inSection = SameName(*name, Trim(section));
            if (inSection) sectionLine = lastInSection = i;
            continue;
        }
        if (!inSection) continue;
        // Blank lines are passed over, so a new entry goes before the blank lines that close a
        // section. lastInSection starts on the header, so an empty section gets the entry right
        // below it.
        if (!Trim(lines[i].body).empty()) lastInSection = i;
        if (auto entry = ParseEntry(lines[i].body); entry && SameName(entry->key, Trim(key))) {
            keyLine = i;
            break;
        }
    }

    std::string out;
    out.reserve(text.size() + newEntry.size() + section.size() + 8);
    auto emit = [&](size_t i) {
        out += lines[i].body;
        out += lines[i].end;
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        if (keyLine && i == *keyLine) {
            out += newEntry;
            out += lines[i].end.empty() ? std::string_view{} : lines[i].end;
            continue;
        }
        emit(i);
        // Setting y=2 in a for "[a]\nx=1\n\n[b]\n" inserts after x=1, giving
        // "[a]\nx=1\ny=2\n\n[b]\n". When that line was the last and had no end, eol goes before
        // the entry instead of after it.
        if (!keyLine && lastInSection && i == *lastInSection) {
            if (lines[i].end.empty()) out += eol;
            out += newEntry;
            out += lines[i].end.empty() ? std::string_view{} : eol;
        }
    }
    if (!sectionLine) {
        // A missing section is added at the end, after an eol when the text does not end in "\n";
        // empty text with section s, key k and value v becomes "[s]\nk=v\n".
        if (!out.empty() && out.back() != '\n') out += eol;
        out += "[";
        out += Trim(section);
        out += "]";
        out += eol;
        out += newEntry;
        out += eol;
    }
    return out;
}

bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        const std::string& path) {
    std::string old;
    if (auto text = ReadWholeFile(path)) {
        old = std::move(*text);
    } else {
        // A read can fail on a file that still opens (too large, or a read error). That file
        // exists, so it is left alone instead of being replaced by the new entry only.
        std::FILE* probe = std::fopen(path.c_str(), "rb");
        if (probe != nullptr) {  // exists but unreadable
            std::fclose(probe);
            return false;
        }
    }
    std::string updated = WriteProfileStringToText(old, section, key, value);
    // Written beside the target so the rename stays within one folder and replaces the old file in
    // one step.
    std::string temp = path + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(updated.data(), static_cast<std::streamsize>(updated.size()));
        out.flush();
        // The flush pushes the bytes out so that write errors show here; a failed temporary file
        // is removed.
        if (!out) {
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace folio::ini
