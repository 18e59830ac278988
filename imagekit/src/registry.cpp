// The codecs of the kit, one line each. A codec file codec_<name>.cpp defines
// `const Codec& <Name>Codec()`; adding a format means adding its file and one
// X(<Name>) line below.
#include "imagekit/image.hpp"

#define IMAGEKIT_CODECS(X) \
    X(Bmp)                 \
    X(Gif)                 \
    X(Jpeg)                \
    X(Png)                 \
    X(Ico)                 \
    X(Tiff)                \
    X(Pcx)                 \
    X(Tga)                 \
    X(Ras)                 \
    X(Pnm)                 \
    X(Pgx)                 \
    X(J2k)                 \
    X(Wmf)

namespace imagekit {

#define IMAGEKIT_DECLARE(name) const Codec& name##Codec();
IMAGEKIT_CODECS(IMAGEKIT_DECLARE)
#undef IMAGEKIT_DECLARE

const Codec* FindCodec(int format) {
#define IMAGEKIT_ENTRY(name) &name##Codec(),
    static const Codec* const codecs[] = {IMAGEKIT_CODECS(IMAGEKIT_ENTRY)};
#undef IMAGEKIT_ENTRY
    for (const Codec* codec : codecs)
        if (codec->format() == format) return codec;
    return nullptr;
}

}  // namespace imagekit
