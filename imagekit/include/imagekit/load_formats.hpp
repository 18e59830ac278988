// What the image file access library's load reads, shared with the viewer's
// page decoder so both pick a file's decoder the same way: the format comes
// from the file's first two bytes (its type word) among the seven loadable
// formats, and only a file whose type word says TIFF or JPEG may be a scanner
// TIFF, whose JPEG data the scanner converter hands out.
#pragma once

#include <cstdint>

namespace imagekit {

// The loadable format (BMP, GIF, JPEG, PNG, ICO, TIFF, PCX) whose signature
// starts with these two bytes; kFormatUnknown for any other file.
int LoadFormatOfTypeWord(uint8_t first, uint8_t second);

// Whether a file starting with these two bytes may be a scanner TIFF: it says
// it is a TIFF or a JPEG. Other pictures may hold the scanner signature's
// letters anywhere (a PNG with a JPEG thumbnail in its Exif chunk, a BMP
// whose pixels spell them) and are never sent to the scanner converter.
bool MayBeScannerFile(uint8_t first, uint8_t second);

}  // namespace imagekit
