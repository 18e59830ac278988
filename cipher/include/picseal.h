/* Image encryption: a keyed 256-byte block transform over whole files.
 * The permutation table is process-wide and all zero until fnSetPassWD. */
#ifndef FOLIO_PICSEAL_H
#define FOLIO_PICSEAL_H

#ifdef __cplusplus
extern "C" {
#endif

#define PICSEAL_API __attribute__((visibility("default")))

enum {
    PICSEAL_OK = 0,
    PICSEAL_SAME_PATH = -101,
    PICSEAL_SOURCE_OPEN = -102,
    PICSEAL_TARGET_CREATE = -103,
    PICSEAL_CLOSE = -104,
    PICSEAL_READ = -105,
};

/* Builds the table from passWord, or from the default pass word when it is "". Always 1. */
PICSEAL_API int fnSetPassWD(const char* passWord);

/* Enciphers sourcePath into targetPath with the current table. */
PICSEAL_API long fnPicseal(const char* sourcePath, const char* targetPath);

/* Deciphers sourcePath into targetPath with the current table. */
PICSEAL_API long fnImageDecrypt(const char* sourcePath, const char* targetPath);

#ifdef __cplusplus
}
#endif

#endif
