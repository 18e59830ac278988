/*
 * Converts text between UTF-8 and GBK with iconv and builds links whose characters all survive
 * conversion to GBK. Converter owns one iconv descriptor. Convert is all-or-nothing, giving
 * nullopt on any character the target lacks or on cut-short input. ConvertPrefix stops at the
 * first bad byte, so GbkToUtf8Replacing can substitute that byte and resume, and GbkSafeLink can
 * test one character at a time. A descriptor that failed to open makes ok() false and is never
 * closed.
 */
#include "folio/text.hpp"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace folio::text {
namespace {

class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    // iconv_open signals failure by returning (iconv_t)-1.
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as it can; `rest` is left at the first byte that
    // could not be converted (empty when everything was).
    std::string ConvertPrefix(std::string_view& rest) {
        std::string out;
        // The buffer starts at twice the input size plus 16 and doubles on E2BIG. done is
        // recomputed from the buffer start each round because resize may move the buffer.
        out.resize(rest.size() * 2 + 16);
        char* in = const_cast<char*>(rest.data());
        size_t inLeft = rest.size();
        size_t done = 0;
        while (inLeft > 0) {
            char* outPtr = out.data() + done;
            size_t outLeft = out.size() - done;
            size_t rc = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
            done = out.size() - outLeft;
            // A return other than -1 means all the input was converted.
            if (rc != static_cast<size_t>(-1)) break;
            if (errno != E2BIG) break;  // EILSEQ or EINVAL: stop at the bad byte
            out.resize(out.size() * 2);
        }
        // Resets the shift state so the next call on the same descriptor starts clean; GbkSafeLink
        // reuses one Converter for every character.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        out.resize(done);
        rest = std::string_view(in, inLeft);
        return out;
    }

    std::optional<std::string> Convert(std::string_view input) {
        if (!ok()) return std::nullopt;
        std::string out;
        out.resize(input.size() * 2 + 16);
        char* in = const_cast<char*>(input.data());
        size_t inLeft = input.size();
        size_t done = 0;
        for (;;) {
            char* outPtr = out.data() + done;
            size_t outLeft = out.size() - done;
            // When the input is empty, a null input pointer is passed, which asks iconv only to
            // write any closing shift sequence.
            size_t rc = iconv(cd_, inLeft ? &in : nullptr, &inLeft, &outPtr, &outLeft);
            done = out.size() - outLeft;
            if (rc != static_cast<size_t>(-1)) {
                if (inLeft == 0) break;
                continue;
            }
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            return std::nullopt;  // EILSEQ or EINVAL: not representable or cut short
        }
        out.resize(done);
        return out;
    }

  private:
    iconv_t cd_;
};

}  // namespace

std::optional<std::string> Utf8ToGbk(std::string_view utf8) {
    return Converter("GBK", "UTF-8").Convert(utf8);
}

std::optional<std::string> GbkToUtf8(std::string_view gbk) { return Converter("UTF-8", "GBK").Convert(gbk); }

std::string GbkToUtf8Replacing(std::string_view gbk, char replacement) {
    Converter converter("UTF-8", "GBK");
    // Without a working converter, every input byte becomes one replacement character.
    if (!converter.ok()) return std::string(gbk.size(), replacement);
    std::string out;
    while (!gbk.empty()) {
        // After each bad byte, exactly one replacement is added and conversion resumes at the next
        // byte, so a run of three bad bytes gives three replacements.
        out += converter.ConvertPrefix(gbk);
        if (gbk.empty()) break;
        out += replacement;  // one byte that starts no GBK character
        gbk.remove_prefix(1);
    }
    return out;
}

std::string GbkSafeLink(std::string_view utf8) {
    static const char kHex[] = "0123456789ABCDEF";
    Converter converter("GBK", "UTF-8");
    std::string out;
    auto percentEncode = [&](std::string_view bytes) {
        for (unsigned char c : bytes) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    };
    size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        // The length comes from the lead byte as in UTF-8, without validation: a stray
        // continuation byte counts as one byte, and min trims a sequence cut off at the end of the
        // text.
        size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        length = std::min(length, utf8.size() - i);
        std::string_view character = utf8.substr(i, length);
        i += length;
        // "%" is escaped so that percent-decoding the result gives back the input; '"' is always
        // escaped too.
        if (character == "%" || character == "\"") {
            percentEncode(character);
            continue;
        }
        std::string_view rest = character;
        if (converter.ok()) (void)converter.ConvertPrefix(rest);
        // A character stays raw only if all of its bytes convert to GBK; otherwise its UTF-8 bytes
        // are written as escapes, so an emoji such as F0 9F 98 80 becomes "%F0%9F%98%80".
        if (converter.ok() && rest.empty())
            out += character;
        else
            percentEncode(character);  // GBK has no such character (or it is not UTF-8)
    }
    return out;
}

// The result never ends inside a multi-byte character. For "a" followed by the three bytes E5 BD
// B1 and maxBytes 2, s[2] is a continuation byte, so cut steps back to 1 and the result is "a".
std::string TruncateUtf8(std::string_view s, size_t maxBytes) {
    if (s.size() <= maxBytes) return std::string(s);
    size_t cut = maxBytes;
    // Step back over continuation bytes to the start of the cut sequence.
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    return std::string(s.substr(0, cut));
}

}  // namespace folio::text
