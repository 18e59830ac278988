/*
 * Checks links handed in from outside before their payload is used: a viewer link must carry one
 * plain image number, and a fetch link must carry a tilde-separated list of folder names and image
 * numbers. Both parsers first go through DecodedBody, which limits the length, matches the scheme,
 * refuses control characters both before and after percent-decoding, and refuses an empty result.
 * Each parser then applies its own character rules to the decoded text. A failure comes back as a
 * LinkResult with ok false, an empty value and a message that starts with kRefused; a success
 * carries the decoded text.
 */
#include "folio/links.hpp"

#include <vector>

namespace folio::links {
namespace {

constexpr std::string_view kRefused = "无效的影像链接 (link refused): ";

LinkResult Refuse(std::string_view reason) {
    // Every refusal message starts with kRefused, so any error can be recognised by its "link
    // refused" part.
    return {false, {}, std::string(kRefused) + std::string(reason)};
}

// Returns -1 for a character that is not a hex digit, which PercentDecode treats as a broken
// escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// These are the only ASCII characters allowed in image numbers and folder names. Dots, slashes,
// backslashes, spaces and "%" all fall outside the set, so a decoded piece cannot name or climb a
// path.
bool IsPlainAscii(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Length of the UTF-8 character at text[i] beyond ASCII, 0 when malformed
// (overlong forms, surrogates and values past U+10FFFF included).
std::size_t Utf8CharacterLength(std::string_view text, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    // Lead bytes 0x80 to 0xC1 give 0, because continuation bytes cannot start a character and C0
    // or C1 only start overlong forms, such as C0 AE for ".".
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    // Lead bytes above F4 would encode values past U+10FFFF, and a sequence that runs past the end
    // of the text is also malformed.
    if (length == 0 || lead > 0xF4 || i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    // E0 followed by a byte below A0 is an overlong three-byte form, ED followed by A0 or more is
    // a surrogate, F0 followed by a byte below 90 is an overlong four-byte form, and F4 followed
    // by 90 or more lies past U+10FFFF.
    if (lead == 0xE0 && byte(i + 1) < 0xA0) return 0;
    if (lead == 0xED && byte(i + 1) >= 0xA0) return 0;
    if (lead == 0xF0 && byte(i + 1) < 0x90) return 0;
    if (lead == 0xF4 && byte(i + 1) >= 0x90) return 0;
    return length;
}

// The text behind "scheme:" (and a "//" authority mark with one trailing
// "/"), or nullopt when the link has another scheme.
std::optional<std::string_view> SchemeBody(std::string_view link, std::string_view scheme) {
    // The colon must sit right after the scheme, so a longer scheme such as "folioviewer:1001"
    // fails here.
    if (link.size() <= scheme.size() || link[scheme.size()] != ':') return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if ((link[i] | 0x20) != scheme[i]) return std::nullopt;
    std::string_view body = link.substr(scheme.size() + 1);
    if (body.starts_with("//")) {
        body.remove_prefix(2);
        if (body.ends_with('/')) body.remove_suffix(1);
    }
    return body;
}

// Common checks of both link kinds: scheme, length, raw characters, escapes.
LinkResult DecodedBody(std::string_view link, std::string_view scheme) {
    // The length is checked on the raw link, before anything is copied or decoded.
    if (link.size() > kMaxLinkLength) return Refuse("the link is too long");
    auto body = SchemeBody(link, scheme);
    if (!body) return Refuse("the link does not start with \"" + std::string(scheme) + ":\"");
    // This raw check catches control bytes as written; the second check, after decoding, catches
    // escaped ones such as %0A or %00.
    for (char c : *body)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return Refuse("the link holds a control character");
    auto decoded = PercentDecode(*body);
    if (!decoded) return Refuse("a \"%\" is not followed by two hex digits");
    for (char c : *decoded)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return Refuse("the link holds a control character");
    if (decoded->empty()) return Refuse("the link names no record");
    return {true, std::move(*decoded), {}};
}

}  // namespace

// Each "%" must be followed by two hex digits in either case; the decoded byte is appended and
// both digits are skipped. Decoded output is never rescanned, so "100%25" gives "100%". Output is
// never longer than the input, hence the reserve.
std::optional<std::string> PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Fewer than two characters after "%" means a cut-short escape: "50%" and "%4" both give
        // nullopt.
        if (i + 2 >= text.size()) return std::nullopt;
        int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

bool IsPlainImageNumber(std::string_view text) {
    // A leading "-" is refused, so "-1001" or "--home" cannot pass as a number. The length limit
    // counts bytes.
    if (text.empty() || text.size() > kMaxImageNumberLength || text.front() == '-') return false;
    for (char c : text)
        if (!IsPlainAscii(c)) return false;
    return true;
}

// Besides the plain ASCII set, folder names accept any well-formed non-ASCII UTF-8 character, such
// as the six bytes of "南京". A single malformed sequence refuses the whole name. The length limit
// counts bytes, not characters.
bool IsPlainFolderName(std::string_view text) {
    if (text.empty() || text.size() > kMaxFolderNameLength) return false;
    for (std::size_t i = 0; i < text.size();) {
        if (IsPlainAscii(text[i])) {
            ++i;
            continue;
        }
        std::size_t length = Utf8CharacterLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// On success the value is the decoded image number itself.
LinkResult ParseViewerLink(std::string_view link) {
    LinkResult body = DecodedBody(link, kViewerScheme);
    if (!body.ok) return body;
    if (!IsPlainImageNumber(body.value))
        return Refuse("an image number is 1 to 64 letters, digits, \"_\" and \"-\" (not first)");
    return body;
}

// Returns the whole decoded list unchanged; this function only validates it and does not split it
// for the caller.
LinkResult ParseFetchLink(std::string_view link) {
    LinkResult body = DecodedBody(link, kFetchScheme);
    if (!body.ok) return body;
    // Pieces between runs of tildes: "~~" goes on to a deeper folder,
    // "~~~~" (or the end) closes an item, whose last piece is its image number.
    const std::string& list = body.value;
    std::size_t start = 0;
    // Walk through "2009~~A01~~1001~~~~": "2009" and "A01" are each followed by two tildes and
    // checked as folders, "1001" is followed by four and checked as an image number, and then
    // start reaches the end.
    while (start < list.size()) {
        std::size_t end = list.find('~', start);
        if (end == std::string::npos) end = list.size();
        std::size_t run = end;
        while (run < list.size() && list[run] == '~') ++run;
        std::size_t tildes = run - end;
        // A run of one, three, five or more tildes refuses, for example the six in "2009~~~~~~".
        if (tildes != 0 && tildes != 2 && tildes != 4)
            return Refuse("folders are joined by \"~~\", items by \"~~~~\"");
        std::string_view piece(list.data() + start, end - start);
        // A piece followed by four tildes or by the end of the list closes an item, so the last
        // item needs no trailing tildes, as in "2009~~1001~~~~1002".
        bool closesItem = tildes != 2;
        // An empty piece fails both checks, so a list starting with "~~" or "~~~~" is refused.
        if (closesItem ? !IsPlainImageNumber(piece) : !IsPlainFolderName(piece))
            return Refuse(
                closesItem ? "an item does not end in a plain image number"
                           : "a folder name holds a character other than letters, digits, \"_\" and \"-\"");
        // A trailing "~~" would leave a folder with no image number behind it, as in "2009~~".
        if (tildes == 2 && run == list.size()) return Refuse("an item does not end in a plain image number");
        start = run;
    }
    return body;
}

}  // namespace folio::links
