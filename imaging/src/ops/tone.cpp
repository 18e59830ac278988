// PXMImgLight(handle, delta): a copy with `delta` added to every channel.
// PXMImgColorize(handle, hueMode, hueOrBlue, greenAdd, redAdd): a copy with
// amounts added to blue, green and red, or, in hue mode, every colour given
// the hue (low byte of hueOrBlue) and saturation (second byte) while keeping
// its lightness. Palette pictures change their table, 24-bit pictures their
// pixels; channels are clamped to 0..255.
#include <algorithm>
#include <array>
#include <cstring>

#include "folio/dib.hpp"
#include "folio/handle.hpp"
#include "frame/dib_image.hpp"
#include "frame/handle_factory.hpp"
#include "frame/last_error.hpp"
#include "pixmill.h"

namespace pixmill {
namespace {

using ChannelTable = std::array<uint8_t, 256>;

ChannelTable AddClamped(int32_t amount) {
    ChannelTable table;
    for (int c = 0; c < 256; ++c) table[c] = uint8_t(std::clamp<int64_t>(int64_t(c) + amount, 0, 255));
    return table;
}

// Applies change(blue, green, red) to every table entry of a palette picture,
// or to every pixel of a 24-bit one.
template <class Change>
void ChangeColours(const LockedDib& picture, Change change) {
    if (picture.bitCount() != 24) {
        folio::dib::RgbQuad* table = picture.table();
        for (uint32_t i = 0; i < picture.tableEntries(); ++i)
            change(table[i].blue, table[i].green, table[i].red);
        return;
    }
    for (int r = 0; r < picture.height(); ++r) {
        unsigned char* p = picture.row(r);
        for (int x = 0; x < picture.width(); ++x, p += 3) change(p[0], p[1], p[2]);
    }
}

// A copy of the whole source block, changed by change(blue, green, red).
template <class Change>
FolioHandle ChangedCopy(FolioHandle handle, Change change) {
    if (handle == nullptr) return Fail(kC1001NullHandle, FolioHandle{});
    {
        LockedDib source(handle);
        if (!source || !source.hasPixelDepth()) return Fail(kC1002UnsupportedFormat, FolioHandle{});
    }
    folio::UniqueHandle result(CopyHandleBlock(handle));
    if (!result) return Fail(kC1004AllocateFail, FolioHandle{});
    ChangeColours(LockedDib(result.get()), change);
    return result.release();
}

// Lightness of the HLS model on a 0..255 scale: ((max + min) * 255 + 255) / 510.
// Hue and saturation are not needed: the hue mode replaces both.
int HlsLightness(int red, int green, int blue) {
    const int high = std::max({red, green, blue}), low = std::min({red, green, blue});
    return ((high + low) * 255 + 255) / 510;
}

// HLS (0..255 each) to red, green, blue, in floating point.
void HlsToRgb(int hue, int lightness, int saturation, uint8_t& red, uint8_t& green, uint8_t& blue) {
    const double l = lightness / 255.0, s = saturation / 255.0, h = hue * 360.0 / 255.0;
    if (saturation == 0) {
        red = green = blue = uint8_t(l * 255);
        return;
    }
    const double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s;
    const double m1 = 2 * l - m2;
    auto value = [&](double x) {
        if (x > 360) x -= 360;
        if (x < 0) x += 360;
        if (x < 60) return m1 + (m2 - m1) * x / 60;
        if (x < 180) return m2;
        if (x < 240) return m1 + (m2 - m1) * (240 - x) / 60;
        return m1;
    };
    red = uint8_t(value(h + 120) * 255);
    green = uint8_t(value(h) * 255);
    blue = uint8_t(value(h - 120) * 255);
}

FolioHandle Light(FolioHandle handle, int delta) {
    const ChannelTable add = AddClamped(delta);
    return ChangedCopy(handle, [&](uint8_t& blue, uint8_t& green, uint8_t& red) {
        blue = add[blue], green = add[green], red = add[red];
    });
}

FolioHandle Colorize(FolioHandle handle, bool hueMode, int hueOrBlue, int greenAdd, int redAdd) {
    if (!hueMode) {
        const ChannelTable addBlue = AddClamped(hueOrBlue), addGreen = AddClamped(greenAdd),
                           addRed = AddClamped(redAdd);
        return ChangedCopy(handle, [&](uint8_t& blue, uint8_t& green, uint8_t& red) {
            blue = addBlue[blue], green = addGreen[green], red = addRed[red];
        });
    }
    // With hue and saturation fixed, the new colour depends on the lightness
    // alone: one conversion per lightness value.
    const int hue = hueOrBlue & 0xFF, saturation = (hueOrBlue >> 8) & 0xFF;
    std::array<std::array<uint8_t, 3>, 256> byLightness;
    for (int l = 0; l < 256; ++l)
        HlsToRgb(hue, l, saturation, byLightness[l][0], byLightness[l][1], byLightness[l][2]);
    return ChangedCopy(handle, [&](uint8_t& blue, uint8_t& green, uint8_t& red) {
        const auto& rgb = byLightness[HlsLightness(red, green, blue)];
        red = rgb[0], green = rgb[1], blue = rgb[2];
    });
}

}  // namespace
}  // namespace pixmill

using namespace pixmill;

extern "C" PXM_API FolioHandle PXMImgLight(FolioHandle handle, int delta) {
    return RunCall(FolioHandle{}, [&] { return Light(handle, delta); });
}

extern "C" PXM_API FolioHandle PXMImgColorize(FolioHandle handle, int hueMode, int hueOrBlue, int greenAdd,
                                              int redAdd) {
    return RunCall(FolioHandle{},
                   [&] { return Colorize(handle, (hueMode & 0xFF) != 0, hueOrBlue, greenAdd, redAdd); });
}
