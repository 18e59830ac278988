// libFuzzer target: the EMF player on arbitrary bytes. Qt keeps fontconfig
// patterns in its font cache for the whole process, which LeakSanitizer
// counts at exit; run with -detect_leaks=0.
#include <QGuiApplication>
#include <QImage>
#include <cstdint>
#include <vector>

#include "emf_reader.hpp"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);  // fonts for the text records
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    QImage image;
    std::string error;
    picdesk::RenderEmf(file, image, error);
    return 0;
}
