// Reads arbitrary bytes as the image server's answer, the way LoadDocument
// does: count, name and version items, the page name, and the page records
// written into a scratch folder. Fails when a page file lands anywhere but in
// that folder, or when the page list names a file that is not there.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "viewer/answer.hpp"

namespace fs = std::filesystem;
using namespace folio::viewer;

namespace {

struct Scratch {
    Scratch() {
        char pattern[] = "/tmp/fuzz-answer-XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        root = pattern;
        pages = root / "temp";
        fs::create_directory(pages);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root, pages;
};

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch scratch;
    const fs::path answerPath = scratch.root / "answer";
    {
        std::FILE* out = std::fopen(answerPath.c_str(), "wb");
        if (out == nullptr) return 0;
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    std::FILE* answer = std::fopen(answerPath.c_str(), "rb");
    if (answer == nullptr) return 0;
    long offset = 0;
    const int count = ReadCountItem(answer, offset);
    const std::string nameItem = ReadTextItem(answer, offset);
    (void)ReadTextItem(answer, offset);
    std::vector<std::string> pageList;
    if (count != 0) {
        if (auto name = DerivePageName(nameItem)) {
            Check(name->base.find('/') == std::string::npos &&
                  name->extension.find('/') == std::string::npos);
            (void)ExtractPages(answer, offset, count, *name, scratch.pages.string(), pageList);
        }
    }
    std::fclose(answer);

    // Every listed page is a plain name inside the folder, and the folder and
    // its parent hold nothing else.
    for (const std::string& page : pageList) {
        Check(!page.empty() && page.find('/') == std::string::npos && page != "." && page != "..");
        Check(fs::is_regular_file(scratch.pages / page));
    }
    size_t inFolder = 0;
    for (const auto& entry : fs::directory_iterator(scratch.pages)) {
        Check(entry.is_regular_file());
        ++inFolder;
    }
    Check(inFolder <= pageList.size());
    size_t inRoot = 0;
    for (const auto& entry : fs::directory_iterator(scratch.root)) {
        Check(entry.path() == answerPath || entry.path() == scratch.pages);
        ++inRoot;
    }
    Check(inRoot == 2);
    for (const auto& entry : fs::directory_iterator(scratch.pages)) fs::remove(entry.path());
    return 0;
}
