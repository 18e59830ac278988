#include "folio/text.hpp"

#include <iconv.h>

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
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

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

std::string TruncateUtf8(std::string_view s, size_t maxBytes) {
    if (s.size() <= maxBytes) return std::string(s);
    size_t cut = maxBytes;
    // Step back over continuation bytes to the start of the cut sequence.
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    return std::string(s.substr(0, cut));
}

}  // namespace folio::text
