// Reading the pictures the PDF window accepts into a Raster.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raster.hpp"

namespace picdesk {

enum class PictureFormat { kUnknown, kJpeg, kBmp, kGif, kPng, kIco, kTiff, kWmf, kEmf };

// The formats of the picture dialog that the imaging kit knows, with the
// kit's format code (EMF is ours alone).
struct KitPictureFormat {
    PictureFormat format;
    int kitFormat;
};
inline constexpr KitPictureFormat kKitPictureFormats[] = {
    {PictureFormat::kJpeg, 3}, {PictureFormat::kBmp, 1},  {PictureFormat::kGif, 2},  {PictureFormat::kPng, 4},
    {PictureFormat::kIco, 5},  {PictureFormat::kTiff, 6}, {PictureFormat::kWmf, 10},
};

// The format by the file's first bytes, else by the extension of `path`.
PictureFormat DetectPictureFormat(const std::vector<uint8_t>& bytes, const std::string& path);

// Decodes any supported picture file into red, green, blue.
bool DecodePicture(const std::string& path, Raster& out, std::string& error);

// The imaging kit's decoders (bmp, gif, png, ico, tif, wmf), first frame.
bool DecodeWithImagingKit(const std::vector<uint8_t>& bytes, PictureFormat format, Raster& out,
                          std::string& error);

}  // namespace picdesk
