// Prints where libfoliocore puts a program's module folder, for the install
// tests: run from the build tree it uses the build's libraries, run with the
// installed libraries first on LD_LIBRARY_PATH it shows the installed rule.
#include <cstdio>

#include "folio/paths.hpp"

int main() {
    using namespace folio::paths;
    std::printf("tree=%s\n", RunsFromBuildTree() ? "build" : "installed");
    std::printf("module=%s\n", ModuleFolder(reinterpret_cast<const void*>(&main)).c_str());
    std::printf("data=%s\n", InstalledDataFolder().c_str());
    return 0;
}
