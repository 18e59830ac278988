// TIFF through libtiff, every page a frame. Strips and tiles in every
// compression libtiff knows (none, PackBits, LZW, Deflate, CCITT G3/G4, JPEG).
// Decoded form: bilevel stays 1-bit with the file's sense (min-is-white gives
// a palette that starts with white); 4- and 8-bit gray with the ascending gray
// ramp; palette pages keep the colour map; RGB becomes 24-bit; alpha is
// composed over white; 16-bit samples are scaled to 8. Other layouts (YCbCr,
// CMYK, separate planes, …) go through libtiff's RGBA reader into 24-bit.
//
// Writing, encode option = the TIFF compression tag value:
//   0      default: CCITT G4 for 1-bit pictures, LZW for all others
//   1      none               5      LZW
//   3      CCITT G3 (1-bit)   7      JPEG (8-bit gray and 24-bit pictures), at the JPEG quality
//   4      CCITT G4 (1-bit)   8      Deflate
//   32773  PackBits
// Any other value is refused. 1-bit pictures are written min-is-black or
// min-is-white after their palette (black/white or white/black), else as a
// palette page; gray-ramp pictures as gray, other 4/8-bit ones as palette pages.
#include "codec_tiff.hpp"

namespace imagekit {
namespace {

class TiffCodecImpl final : public Codec {
  public:
    Format format() const override { return kFormatTiff; }
    std::span<const Signature> Signatures() const override {
        static constexpr Signature kSignatures[] = {{{'I', 'I', 42, 0}, 4}, {{'M', 'M', 0, 42}, 4}};
        return kSignatures;
    }
    int CountFrames(std::span<const uint8_t> file, std::string& error) const override {
        return CountTiffPages(file, error);
    }
    bool Decode(std::span<const uint8_t> file, int frame, Picture& p, std::string& error) const override {
        return DecodeTiffPage(file, frame, p, error);
    }
    bool Encode(const Picture& p, const EncodeSettings& settings, std::vector<uint8_t>& out,
                std::string& error) const override {
        TiffPage page{&p, settings};
        return EncodeTiffPages(std::span<const TiffPage>(&page, 1), out, error);
    }
};

}  // namespace

const Codec& TiffCodec() {
    static const TiffCodecImpl codec;
    return codec;
}

}  // namespace imagekit
