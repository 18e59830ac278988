/* Image file access: an image file into a DIB handle, and a DIB handle into
 * an image file of a chosen type. The file type is found from the file's
 * first two bytes; scanner TIFF files (TIFF pages holding JPEG data) go
 * through the scanner TIFF converter and a temporary JPEG file. Every load
 * and save leaves one outcome text, read with GetLastErrorMsg. The outcome
 * text is kept per thread: GetLastErrorMsg returns the calling thread's
 * buffer, which holds the outcome of that thread's last load or save (and is
 * overwritten by its next one); calls on other threads never touch it. */
#ifndef FOLIO_PICGATE_H
#define FOLIO_PICGATE_H

#include <stdint.h>

#include "folio/handle.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PICGATE_API __attribute__((visibility("default")))

/* File type codes of ImageFileOptions.fileType. */
enum {
    PICGATE_TYPE_BMP = 0,
    PICGATE_TYPE_TIFF = 1,
    PICGATE_TYPE_JPEG = 2,
    PICGATE_TYPE_GIF = 3,
    PICGATE_TYPE_PNG = 4,
    PICGATE_TYPE_ICO = 5,
    PICGATE_TYPE_PCX = 6,
    PICGATE_TYPE_SCANNER_TIFF = 7 /* JPEG data wrapped by the scanner TIFF converter */
};

/* Save options, 16 bytes. */
typedef struct ImageFileOptions {
    int32_t structSize;    /* callers set 16; not read */
    int32_t fileType;      /* PICGATE_TYPE_*; anything outside 0..7 is refused */
    uint32_t encodeOption; /* the imaging kit's encode option: for TIFF the compression
                              (0 default: CCITT G4 for 1-bit, else LZW; 1 none; 3 CCITT G3;
                              4 CCITT G4; 5 LZW; 7 JPEG; 8 Deflate; 32773 PackBits),
                              for GIF 0 nearest colour, 1 error diffusion; others ignore it */
    int32_t jpegQuality;   /* 0..100; only the low byte is used */
} ImageFileOptions;

/* Ordinal 1. The first picture of the file as a new DIB handle (the caller
 * frees it), or null. A 1-bit picture whose palette starts with white comes
 * back inverted, palette and pixels, so that it looks the same with black
 * first. Outcome texts: "load image succeed", "file open error!" (the file
 * cannot be opened or read), "unknown file type" (first two bytes unknown, or
 * a file shorter than two bytes), or the imaging kit's error text. */
PICGATE_API FolioHandle LoadImageFromFile(const char* fileName);

/* Ordinal 2. Writes the picture of hDib (only read, never changed) as the
 * options' file type. 1 written, 0 not. Outcome texts: the imaging kit's
 * error text ("" after a good save) for types 0..6, "image handle is null",
 * "unknown file type" (also for null options), "save kofax tiff image
 * succeed" / "save kofax tiff image fail" for type 7. A failed save may leave
 * a partial file behind. */
PICGATE_API int SaveImageToFile(FolioHandle hDib, const char* fileName, const ImageFileOptions* options);

/* Ordinal 3. The outcome text of the last load or save; valid until the next one. */
PICGATE_API const char* GetLastErrorMsg(void);

#ifdef __cplusplus
}
#endif

#endif
