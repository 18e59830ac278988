/* Image processing library: operations on DIB handles (packed BITMAPINFOHEADER,
 * colour table, rows bottom-up). A call never changes or frees the handle it is
 * given (PXMSetImgInfo alone writes the resolution of its handle); every handle
 * it returns is new and belongs to the caller, who frees it with FolioMemFree.
 *
 * Every call but PXMGetLastErrorInfo empties the calling thread's last-error
 * text first and may leave one message in it ("error C1001: ..." to "error
 * C1016: ..."). The text is kept per thread: PXMGetLastErrorInfo returns the
 * calling thread's buffer, and calls on other threads never touch it. BOOL
 * arguments are read by their low byte only. */
#ifndef FOLIO_PIXMILL_H
#define FOLIO_PIXMILL_H

#include <stddef.h>
#include <stdint.h>

#include "folio/handle.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PXM_API __attribute__((visibility("default")))

/* Image kinds: how a handle's pixel format is described or requested. */
enum {
    PXM_KIND_NONE = -1,     /* null handle */
    PXM_KIND_TRUECOLOR = 1, /* 24 bits */
    PXM_KIND_COLOR8 = 2,    /* 8 bits, not gray */
    PXM_KIND_COLOR4 = 3,    /* 4 bits, not gray */
    PXM_KIND_BILEVEL = 4,   /* 1 bit, not gray */
    PXM_KIND_GRAY = 5,      /* 1, 4 or 8 bits, entry i = (i, i, i) */
    PXM_KIND_OTHER = 6      /* 16 or 32 bits */
};

/* Image type codes of PXMFileInfo.imageType. */
enum {
    PXM_TYPE_BMP = 1,
    PXM_TYPE_GIF = 2,
    PXM_TYPE_JPEG = 3,
    PXM_TYPE_PNG = 4,
    PXM_TYPE_ICO = 5,
    PXM_TYPE_TIFF = 6,
    PXM_TYPE_TGA = 7,
    PXM_TYPE_PCX = 8,
    PXM_TYPE_WMF = 10,
    PXM_TYPE_J2K = 11,
    PXM_TYPE_PGX = 14,
    PXM_TYPE_PNM = 15,
    PXM_TYPE_RAS = 16,
    PXM_TYPE_SCANNER_TIFF = 17,
    PXM_TYPE_MARKED_JPEG = 18
};

/* Filled by PXMOpenImageFile, read by the two save calls. */
typedef struct PXMFileInfo {
    uint16_t reserved;     /* neither read nor written */
    uint16_t imageType;    /* PXM_TYPE_* */
    uint32_t encodeOption; /* the kit's TIFF/GIF compression choice, passed through */
    uint8_t jpegQuality;   /* 0..100 */
    int32_t frameCount;    /* frames in the file; handles read by the multi-frame save */
} PXMFileInfo;

/* Used by PXMGetImgInfo and PXMSetImgInfo. */
typedef struct PXMImgInfo {
    int32_t reserved; /* neither read nor written */
    int32_t xDPI;
    int32_t yDPI;
    int32_t width;
    int32_t height;
    uint16_t bitCount;
    uint16_t blackCount; /* 1-bit images: pixels of index 0, modulo 65536 */
} PXMImgInfo;

/* Used by PXMImgGetPixelColor and PXMImgSetPixelColor (low bytes are read). */
typedef struct PXMColor {
    int32_t blue;
    int32_t green;
    int32_t red;
} PXMColor;

#ifdef __cplusplus
static_assert(sizeof(PXMFileInfo) == 16 && offsetof(PXMFileInfo, imageType) == 2 &&
                  offsetof(PXMFileInfo, encodeOption) == 4 && offsetof(PXMFileInfo, jpegQuality) == 8 &&
                  offsetof(PXMFileInfo, frameCount) == 12,
              "PXMFileInfo layout");
static_assert(sizeof(PXMImgInfo) == 24 && offsetof(PXMImgInfo, xDPI) == 4 &&
                  offsetof(PXMImgInfo, yDPI) == 8 && offsetof(PXMImgInfo, width) == 12 &&
                  offsetof(PXMImgInfo, height) == 16 && offsetof(PXMImgInfo, bitCount) == 20 &&
                  offsetof(PXMImgInfo, blackCount) == 22,
              "PXMImgInfo layout");
static_assert(sizeof(PXMColor) == 12 && offsetof(PXMColor, green) == 4 && offsetof(PXMColor, red) == 8,
              "PXMColor layout");
#else
_Static_assert(sizeof(PXMFileInfo) == 16, "PXMFileInfo layout");
_Static_assert(sizeof(PXMImgInfo) == 24, "PXMImgInfo layout");
_Static_assert(sizeof(PXMColor) == 12, "PXMColor layout");
#endif

/* 1: the last-error text itself (never changed by this call). */
PXM_API const char* PXMGetLastErrorInfo(void);

/* 2: decodes a file; handles[0 .. min(frames, HandleNum) - 1] receive new
 * handles. Returns the file's frame count, or -1. */
PXM_API int PXMOpenImageFile(const char* path, PXMFileInfo* info, FolioHandle* handles, int HandleNum);
/* 3: 1 or 0. */
PXM_API int PXMSaveImageToFile(FolioHandle handle, const char* path, const PXMFileInfo* info);
/* 4, 5: 1 or 0. PXMSetImgInfo writes xDPI/yDPI into the handle itself. */
PXM_API int PXMGetImgInfo(FolioHandle handle, PXMImgInfo* imgInfo);
PXM_API int PXMSetImgInfo(FolioHandle handle, const PXMImgInfo* imgInfo);

/* 6 .. 18: geometry, tone, filters, pixel edits. */
PXM_API FolioHandle PXMImgFlip(FolioHandle handle);
PXM_API FolioHandle PXMImgMirror(FolioHandle handle);
PXM_API FolioHandle PXMImgRotate(FolioHandle handle, float angle, int white);
PXM_API FolioHandle PXMImgNegative(FolioHandle handle);
PXM_API FolioHandle PXMImgSharpen(FolioHandle handle, int centreWeight);
PXM_API FolioHandle PXMImgSoften(FolioHandle handle, int centreWeight);
PXM_API FolioHandle PXMImgLight(FolioHandle handle, int delta);
PXM_API FolioHandle PXMImgColorize(FolioHandle handle, int hueMode, int hueOrBlue, int greenAdd, int redAdd);
PXM_API FolioHandle PXMImgUnicolor(FolioHandle handle);
PXM_API FolioHandle PXMImgCrop(FolioHandle handle, int left, int top, int right, int bottom);
PXM_API FolioHandle PXMImgSetPixelColor(FolioHandle handle, int x, int y, const PXMColor* color);
PXM_API int PXMImgGetPixelColor(FolioHandle handle, int x, int y, PXMColor* color);
PXM_API int PXMImgHistogram(FolioHandle handle, int* red, int* green, int* blue);

/* 19: the handles as the pages of one TIFF file (info->imageType must be 6). */
PXM_API int PXMSaveMultiImageToFile(FolioHandle* handles, const char* path, const PXMFileInfo* info);
/* 20: a new zero-filled handle of the kind (1..5) with that kind's colour table. */
PXM_API FolioHandle PXMCreateHandle(int width, int height, int kind);
/* 21: a byte-for-byte copy. */
PXM_API FolioHandle PXMCopyHandle(FolioHandle handle);
/* 22: a copy at a new size; fast = nearest neighbour. */
PXM_API FolioHandle PXMImgResample(FolioHandle handle, int newWidth, int newHeight, int fast);

/* 23 .. 25: marking, area delete, gray scale. */
PXM_API FolioHandle PXMImgMark(FolioHandle handle, FolioHandle mark, int x, int y, int transparent);
PXM_API FolioHandle PXMImgDelete(FolioHandle handle, int left, int top, int right, int bottom,
                                 uint32_t colour);
PXM_API FolioHandle PXMImgGrayScale(FolioHandle handle);

/* 26: 1 for a 40-byte header; 0 with *converted = a new 40-byte-header copy of
 * a 12-byte core header DIB; -1 null handle; -2 any other header. */
PXM_API int PXMIsWin30DIB(FolioHandle handle, FolioHandle* converted);

#ifdef __cplusplus
}
#endif

#endif
