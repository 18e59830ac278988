/* Scanner TIFF converter: TIFF files whose single strip is a whole JFIF JPEG
 * behind a fixed 768-byte header. Recognition and extraction look only for the
 * JFIF signature near the start of the file. All three return 1 or 0. */
#ifndef FOLIO_SCANWRAP_H
#define FOLIO_SCANWRAP_H

#ifdef __cplusplus
extern "C" {
#endif

#define SCANWRAP_API __attribute__((visibility("default")))

/* 1 when "JFIF" stands within the first 1000 bytes of the file. */
SCANWRAP_API int IsScanwrap(const char* path);

/* Writes the JPEG data of a scanner TIFF (from 6 bytes before the signature
 * to the end of the file) into jpegPath. */
SCANWRAP_API int ConvertTifftoJpeg(const char* tiffPath, const char* jpegPath);

/* Wraps the baseline JPEG file jpegPath into a scanner TIFF at tiffPath.
 * Note the order: target first. */
SCANWRAP_API int ConvertJpegtoTiff(const char* tiffPath, const char* jpegPath);

#ifdef __cplusplus
}
#endif

#endif
