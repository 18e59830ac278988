/* Movable memory handles: the unit in which pictures (DIBs) travel between the
 * libraries and the controls. A handle made by one library may be locked, read
 * and freed by any other. Handles are opaque numbers looked up in one process-wide
 * table, so a null, freed or made-up handle is refused instead of crashing. */
#ifndef FOLIO_HANDLE_H
#define FOLIO_HANDLE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FOLIO_API __attribute__((visibility("default")))

typedef struct FolioHandleTag* FolioHandle;

enum { FOLIO_MEM_ZEROINIT = 0x40 };

/* A new block of `size` bytes (may be 0); zero-filled when flags has
 * FOLIO_MEM_ZEROINIT. Null when memory is short. */
FOLIO_API FolioHandle FolioMemAlloc(unsigned flags, size_t size);

/* The block's bytes, and the lock count raised by one; null for an unknown
 * handle or a block of 0 bytes. */
FOLIO_API void* FolioMemLock(FolioHandle handle);

/* Lowers the lock count; returns 1 while the block stays locked, else 0. */
FOLIO_API int FolioMemUnlock(FolioHandle handle);

/* The block size in bytes; 0 for an unknown handle. */
FOLIO_API size_t FolioMemSize(FolioHandle handle);

/* The current lock count; 0 for an unknown handle. */
FOLIO_API unsigned FolioMemLockCount(FolioHandle handle);

/* Frees the block. Returns null on success and the handle itself when it is
 * unknown (already freed or never made). Pointers from FolioMemLock die with it. */
FOLIO_API FolioHandle FolioMemFree(FolioHandle handle);

/* Nonzero when the handle names a live block. */
FOLIO_API int FolioMemIsValid(FolioHandle handle);

#ifdef __cplusplus
}
#endif

#endif
