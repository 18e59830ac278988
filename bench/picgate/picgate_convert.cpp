// picgate_convert IN OUT [QUALITY]: loads IN with LoadImageFromFile and saves
// it as JPEG with SaveImageToFile, the way the document controls save a page.
#include <cstdio>
#include <cstdlib>

#include "folio/handle.h"
#include "picgate.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: picgate_convert IN OUT [QUALITY]\n");
        return 2;
    }
    FolioHandle dib = LoadImageFromFile(argv[1]);
    if (dib == nullptr) {
        std::fprintf(stderr, "load: %s\n", GetLastErrorMsg());
        return 1;
    }
    ImageFileOptions options{16, PICGATE_TYPE_JPEG, 0, argc > 3 ? std::atoi(argv[3]) : 80};
    int saved = SaveImageToFile(dib, argv[2], &options);
    if (!saved) std::fprintf(stderr, "save: %s\n", GetLastErrorMsg());
    FolioMemFree(dib);
    return saved ? 0 : 1;
}
