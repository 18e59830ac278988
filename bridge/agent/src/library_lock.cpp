/*
 * Wraps each image-library function that is present in a lambda that holds one process-wide mutex
 * for the whole call. Callers then use the wrapped set in place of the raw one, and no two of its
 * calls overlap, whichever instance or thread makes them.
 */
#include "library_lock.hpp"

namespace folio::bridge {

std::mutex& ImageLibraryLock() {
    // A function-local static: it is built once, on first use, and every caller receives the same
    // object.
    static std::mutex lock;
    return lock;
}

viewer::ImageLibraries SerializedLibraries(viewer::ImageLibraries libraries) {
    viewer::ImageLibraries serialized;
    // An entry that is empty stays empty in the result, so callers' checks for a missing library
    // still work on the serialized set.
    if (libraries.decrypt)
        serialized.decrypt = [call = libraries.decrypt](const std::string& source,
                                                        const std::string& target) {
            std::lock_guard hold(ImageLibraryLock());
            return call(source, target);
        };
    if (libraries.load)
        serialized.load = [call = libraries.load](const std::string& path) {
            std::lock_guard hold(ImageLibraryLock());
            return call(path);
        };
    if (libraries.save)
        serialized.save = [call = libraries.save](FolioHandle dib, const std::string& path,
                                                  const viewer::SaveOptions& options) {
            std::lock_guard hold(ImageLibraryLock());
            return call(dib, path, options);
        };
    if (libraries.resample)
        serialized.resample = [call = libraries.resample](FolioHandle dib, int width, int height, int fast) {
            std::lock_guard hold(ImageLibraryLock());
            return call(dib, width, height, fast);
        };
    return serialized;
}

}  // namespace folio::bridge
