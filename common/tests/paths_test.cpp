/*
 * Tests the folio::paths helpers and folio::process::StartDetached, one independent TEST per
 * behaviour. Path joining and splitting are checked against a table of cases. ModuleFolder is
 * checked with and without the FOLIO_HOME variable. SeedFolder copies into a temporary tree named
 * after the process id. MakeUniqueTempFile is checked together with the deletion done by TempFile.
 * StartDetached must hand each argument over as one word and must report a program that cannot be
 * started.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "folio/paths.hpp"
#include "folio/process.hpp"

using namespace folio::paths;

TEST(Paths, JoinUsesOneSlash) {
    struct Case {
        const char *a, *b, *joined;
    } cases[] = {{"/tmp", "x", "/tmp/x"}, {"/tmp/", "/x", "/tmp/x"}, {"/", "x", "/x"}, {"", "x", "x"},
                 {"a", "", "a"},          {"a//", "b/c", "a/b/c"}};
    // Join leaves one slash between the parts, however many either side brings: "/tmp/" with "/x"
    // gives "/tmp/x" and "a//" with "b/c" gives "a/b/c". An empty side gives the other side
    // unchanged.
    for (auto c : cases) EXPECT_EQ(Join(c.a, c.b), c.joined);
    EXPECT_EQ(Folder("/a/b/c.jpg"), "/a/b");
    EXPECT_EQ(FileName("/a/b/c.jpg"), "c.jpg");
}

TEST(Paths, ModuleFolderPrefersFolioHome) {
    // The overwrite flag 1 replaces any FOLIO_HOME already set in the test's environment.
    setenv("FOLIO_HOME", "/some/where", 1);
    EXPECT_EQ(ModuleFolder(nullptr), "/some/where");
    // Unset here so the next call has to fall back to the library's location.
    unsetenv("FOLIO_HOME");
    // Without it, the folder of the library that holds the address.
    std::string folder = ModuleFolder(reinterpret_cast<const void*>(&Join));
    EXPECT_TRUE(std::filesystem::exists(Join(folder, "libfoliocore.so"))) << folder;
}

TEST(Paths, BuildTreeIsKnownAndSeedingKeepsWhatIsThere) {
    EXPECT_TRUE(RunsFromBuildTree());
    namespace fs = std::filesystem;
    // The process id in the name keeps concurrent runs from sharing one tree.
    fs::path root = fs::path(UserTempFolder()) / ("folio-seed-" + std::to_string(getpid()));
    fs::create_directories(root / "from");
    fs::create_directories(root / "to");
    auto write = [](const fs::path& path, const char* text) { std::ofstream(path) << text; };
    auto read = [](const fs::path& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    write(root / "from/a.jpg", "seed a");
    write(root / "from/b.ini", "seed b");
    write(root / "to/b.ini", "user b");
    fs::create_directories(root / "from/sub");

    // With a list, only a.jpg is copied.
    SeedFolder((root / "from").string(), (root / "to").string(), {"a.jpg"});
    EXPECT_EQ(read(root / "to/a.jpg"), "seed a");
    // Without a list every file is offered, but the b.ini already in "to" is kept and the
    // subfolder is not copied.
    SeedFolder((root / "from").string(), (root / "to").string());
    EXPECT_EQ(read(root / "to/b.ini"), "user b");
    EXPECT_FALSE(fs::exists(root / "to/sub"));
    // Only the seeded files: no partial copies left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "to"), fs::directory_iterator()), 2);
    fs::remove_all(root);
}

TEST(Paths, UniqueTempFilesDiffer) {
    auto a = MakeUniqueTempFile(UserTempFolder(), "t", ".jpg");
    auto b = MakeUniqueTempFile(UserTempFolder(), "t", ".jpg");
    // ASSERT stops the test before the empty optionals would be dereferenced below.
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_TRUE(a->ends_with(".jpg"));
    { TempFile ta(*a), tb(*b); }
    EXPECT_FALSE(std::filesystem::exists(*a));
    // A folder that does not exist gives an empty result, not a path.
    EXPECT_FALSE(MakeUniqueTempFile("/nonexistent-folder", "t", ""));
}

TEST(Process, ArgumentsAreNeverInterpretedByAShell) {
    std::string marker = Join(UserTempFolder(), "folio-process-" + std::to_string(getpid()));
    // A shell would split this at ';' and run a second command.
    std::string injected = marker + "; touch injected $(id)";
    ASSERT_TRUE(folio::process::StartDetached({"touch", injected}));
    // StartDetached does not wait for the child, so this polls up to 200 × 10 ms, two seconds in
    // all.
    for (int i = 0; i < 200 && !std::filesystem::exists(injected); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(injected));
    // The marker alone would exist only if a shell had split the argument at the ';'.
    EXPECT_FALSE(std::filesystem::exists(marker));
    std::filesystem::remove(injected);
}

TEST(Process, MissingProgramIsReported) {
    std::string error;
    EXPECT_FALSE(folio::process::StartDetached({"folio-no-such-program"}, &error));
    // The error text names the program that could not be started.
    EXPECT_NE(error.find("folio-no-such-program"), std::string::npos);
    // An empty argument list is refused.
    EXPECT_FALSE(folio::process::StartDetached({}));
}
