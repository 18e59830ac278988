// Image file access: type recognition by the first two bytes, the scanner
// TIFF detour through a temporary JPEG file, bilevel normalisation and the
// last-outcome text.
#include "picgate.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string>

#include "folio/dib.hpp"
#include "folio/files.hpp"
#include "folio/handle.hpp"
#include "folio/paths.hpp"
#include "imagekit/bilevel.hpp"
#include "imagekit/image.hpp"
#include "imagekit/load_formats.hpp"
#include "scanwrap.h"

namespace {

constexpr const char* kFileOpenError = "file open error!";
constexpr const char* kUnknownType = "unknown file type";
constexpr const char* kLoadSucceeded = "load image succeed";
constexpr const char* kHandleNull = "image handle is null";
constexpr const char* kScannerSaveSucceeded = "save kofax tiff image succeed";
constexpr const char* kScannerSaveFailed = "save kofax tiff image fail";
constexpr const char* kNoMemory = "not enough memory for the image";

// The last-outcome text: 255 characters and the terminating NUL, one buffer
// per thread, so loads and saves on two threads never touch each other's text.
thread_local char lastOutcome[256] = "";

void SetOutcome(const std::string& text) {
    size_t n = std::min(text.size(), sizeof lastOutcome - 1);
    std::memcpy(lastOutcome, text.data(), n);
    lastOutcome[n] = '\0';
}

// Kit format of a save file type 0..6.
constexpr int kSaveFormats[] = {imagekit::kFormatBmp, imagekit::kFormatTiff, imagekit::kFormatJpeg,
                                imagekit::kFormatGif, imagekit::kFormatPng,  imagekit::kFormatIco,
                                imagekit::kFormatPcx};
constexpr int32_t kScannerTiffType = 7;

enum class TypeWordResult { kRead, kCannotOpen, kTooShort };

// Reads the first two bytes. A read error counts as a file that cannot be
// opened; a file shorter than two bytes has no type word.
TypeWordResult ReadTypeWord(const char* fileName, uint16_t& word) {
    folio::files::UniqueFile file(std::fopen(fileName, "rb"));
    if (!file) return TypeWordResult::kCannotOpen;
    unsigned char bytes[2];
    size_t got = std::fread(bytes, 1, 2, file.get());
    if (got < 2) return std::ferror(file.get()) ? TypeWordResult::kCannotOpen : TypeWordResult::kTooShort;
    word = uint16_t(bytes[0] | bytes[1] << 8);
    return TypeWordResult::kRead;
}

// A fresh, empty temporary JPEG path in the user's temp folder (removed by
// its owner); empty when none can be made.
std::string NewTemporaryJpeg() {
    return folio::paths::MakeUniqueTempFile(folio::paths::UserTempFolder(), "picgate-", ".jpg").value_or("");
}

// A 1-bit picture whose palette starts with white and black is turned round
// (table and rows) so that it looks the same with entry 0 black.
void NormaliseBilevel(FolioHandle dib) {
    folio::HandleLock lock(dib);
    if (!lock) return;
    const size_t table = folio::dib::PaletteOffset();
    folio::dib::InfoHeader header = folio::dib::ReadHeader(lock.data());
    size_t count = 8 + folio::dib::RowBytes(header.width, 1) * size_t(header.height);
    if (lock.size() < table + count) return;
    imagekit::NormaliseBilevel(std::span<uint8_t>(lock.data() + table, count));
}

FolioHandle Load(const char* fileName) {
    uint16_t word = 0;
    TypeWordResult read = fileName != nullptr ? ReadTypeWord(fileName, word) : TypeWordResult::kCannotOpen;
    if (read == TypeWordResult::kCannotOpen) {
        SetOutcome(kFileOpenError);
        return nullptr;
    }
    imagekit::Image image;
    if (read == TypeWordResult::kRead && imagekit::MayBeScannerFile(uint8_t(word), uint8_t(word >> 8)) &&
        IsScanwrap(fileName)) {
        // The JPEG data of a scanner TIFF, through a temporary file of our own.
        folio::paths::TempFile temporary(NewTemporaryJpeg());
        if (!temporary.path().empty()) ConvertTifftoJpeg(fileName, temporary.path().c_str());
        if (!image.Decode(temporary.path(), imagekit::kFormatJpeg)) {
            SetOutcome(image.LastError());
            return nullptr;
        }
    } else {
        int format = read == TypeWordResult::kRead
                         ? imagekit::LoadFormatOfTypeWord(uint8_t(word), uint8_t(word >> 8))
                         : imagekit::kFormatUnknown;
        if (format == imagekit::kFormatUnknown) {
            SetOutcome(kUnknownType);
            return nullptr;
        }
        if (!image.Decode(fileName, format)) {
            SetOutcome(image.LastError());
            return nullptr;
        }
    }
    FolioHandle dib = image.CopyToHandle();
    if (dib == nullptr) {
        SetOutcome(kNoMemory);
        return nullptr;
    }
    if (image.BitsPerPixel() == 1) NormaliseBilevel(dib);
    SetOutcome(kLoadSucceeded);
    return dib;
}

int Save(FolioHandle hDib, const char* fileName, const ImageFileOptions* options) {
    if (hDib == nullptr) {
        SetOutcome(kHandleNull);
        return 0;
    }
    imagekit::Image image;
    image.CreateFromHandle(hDib);  // an unusable handle makes the save below fail with its reason
    if (options == nullptr || options->fileType < 0 || options->fileType > kScannerTiffType) {
        SetOutcome(kUnknownType);
        return 0;
    }
    image.SetEncodeOption(options->encodeOption);
    image.SetJpegQuality(static_cast<uint8_t>(options->jpegQuality & 0xFF));
    std::string target = fileName != nullptr ? fileName : "";

    if (options->fileType != kScannerTiffType) {
        bool saved = image.Encode(target, kSaveFormats[options->fileType]);
        SetOutcome(image.LastError());
        return saved ? 1 : 0;
    }
    folio::paths::TempFile temporary(NewTemporaryJpeg());
    bool saved = !temporary.path().empty() && image.Encode(temporary.path(), imagekit::kFormatJpeg) &&
                 ConvertJpegtoTiff(target.c_str(), temporary.path().c_str()) != 0;
    SetOutcome(saved ? kScannerSaveSucceeded : kScannerSaveFailed);
    return saved ? 1 : 0;
}

}  // namespace

extern "C" {

FolioHandle LoadImageFromFile(const char* fileName) {
    lastOutcome[0] = '\0';
    try {
        return Load(fileName);
    } catch (const std::bad_alloc&) {
        SetOutcome(kNoMemory);
    } catch (...) {
        SetOutcome("internal error");
    }
    return nullptr;
}

int SaveImageToFile(FolioHandle hDib, const char* fileName, const ImageFileOptions* options) {
    lastOutcome[0] = '\0';
    try {
        return Save(hDib, fileName, options);
    } catch (const std::bad_alloc&) {
        SetOutcome(kNoMemory);
    } catch (...) {
        SetOutcome("internal error");
    }
    return 0;
}

const char* GetLastErrorMsg(void) { return lastOutcome; }

}  // extern "C"
