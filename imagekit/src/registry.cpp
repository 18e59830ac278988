// The codecs of the kit, one line each. A codec file codec_<name>.cpp defines
// `const Codec& <Name>Codec()`; adding a format means adding its file and one
// X(<Name>) line to IMAGEKIT_MORE_CODECS below.
#include <algorithm>

#include "imagekit/image.hpp"

// The seven formats of the image file access library; built alone as
// imagekit_seven (IMAGEKIT_SEVEN_FORMATS), so that library does not load
// openjpeg, libwmf and what they pull in (X11, FreeType).
#define IMAGEKIT_SEVEN_CODECS(X) \
    X(Bmp)                       \
    X(Gif)                       \
    X(Jpeg)                      \
    X(Png)                       \
    X(Ico)                       \
    X(Tiff)                      \
    X(Pcx)

// Every further format.
#define IMAGEKIT_MORE_CODECS(X) \
    X(Tga)                      \
    X(Ras)                      \
    X(Pnm)                      \
    X(Pgx)                      \
    X(J2k)                      \
    X(Wmf)

#ifdef IMAGEKIT_SEVEN_FORMATS
#define IMAGEKIT_CODECS(X) IMAGEKIT_SEVEN_CODECS(X)
#else
#define IMAGEKIT_CODECS(X) IMAGEKIT_SEVEN_CODECS(X) IMAGEKIT_MORE_CODECS(X)
#endif

namespace imagekit {

#define IMAGEKIT_DECLARE(name) const Codec& name##Codec();
IMAGEKIT_CODECS(IMAGEKIT_DECLARE)
#undef IMAGEKIT_DECLARE

namespace {

std::span<const Codec* const> AllCodecs() {
#define IMAGEKIT_ENTRY(name) &name##Codec(),
    static const Codec* const codecs[] = {IMAGEKIT_CODECS(IMAGEKIT_ENTRY)};
#undef IMAGEKIT_ENTRY
    return codecs;
}

}  // namespace

const Codec* FindCodec(int format) {
    for (const Codec* codec : AllCodecs())
        if (codec->format() == format) return codec;
    return nullptr;
}

std::vector<Format> FormatsOfTypeWord(uint8_t first, uint8_t second) {
    std::vector<Format> formats;
    for (const Codec* codec : AllCodecs())
        for (const Signature& signature : codec->Signatures())
            if (signature.bytes[0] == first && signature.bytes[1] == second) {
                formats.push_back(codec->format());
                break;
            }
    return formats;
}

Format FormatOfSignature(std::span<const uint8_t> head) {
    Format found = kFormatUnknown;
    size_t longest = 0;
    for (const Codec* codec : AllCodecs())
        for (const Signature& signature : codec->Signatures())
            if (signature.length > longest && head.size() >= signature.length &&
                std::equal(signature.bytes, signature.bytes + signature.length, head.begin())) {
                found = codec->format();
                longest = signature.length;
            }
    return found;
}

}  // namespace imagekit
