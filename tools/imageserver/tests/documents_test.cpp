// The sample image server's answers, read back with the viewer's own reader.
#include <gtest/gtest.h>

#include <filesystem>

#include "documents.hpp"
#include "fakes.hpp"
#include "image_server.hpp"
#include "picseal.h"
#include "viewer/answer.hpp"
#include "viewer/desktop_ports.hpp"

namespace folio::imageserver {
namespace {
using testing::ImageServer;
using viewer::testing::ReadFile;
using viewer::testing::TempFolder;
using viewer::testing::WriteFile;
namespace fs = std::filesystem;

// What Parse recovers from an answer: the count item, the name item as UTF-8, and the names of the
// page files that were extracted.
struct ParsedAnswer {
    int count = 0;
    std::string name;
    std::vector<std::string> pages;
};

// Reads a body the way the viewer does. The body goes into a file first because the reader
// functions take a FILE*. One offset carries the position from the count item to the name item and
// the version item, which is read and dropped, and then into the page records. When DerivePageName
// gives nullopt nothing is extracted and pages stays empty. The result of ExtractPages is not
// checked; the tests compare the page list instead.
ParsedAnswer Parse(const std::string& body, const TempFolder& folder) {
    WriteFile(folder / "answer", body);
    std::FILE* file = std::fopen((folder / "answer").c_str(), "rb");
    ParsedAnswer parsed;
    long offset = 0;
    parsed.count = viewer::ReadCountItem(file, offset);
    parsed.name = viewer::ReadTextItem(file, offset);
    viewer::ReadTextItem(file, offset);
    auto name = viewer::DerivePageName(parsed.name);
    // ExtractPages writes the page files into this folder.
    fs::create_directory(folder / "pages");
    if (name) viewer::ExtractPages(file, offset, parsed.count, *name, folder / "pages", parsed.pages);
    std::fclose(file);
    return parsed;
}

// Folder 77 holds b.tif, written first, and a.tif; the expected list gives a.tif the index 000 and
// b.tif 001. Each page name is the folder name, a three-digit index and the files' extension, as
// PageFileName builds it, and the name item is the folder name with that extension.
TEST(ImageServerDocuments, FolderBecomesAnEncipheredAnswer) {
    TempFolder root, work;
    fs::create_directory(root / "77");
    WriteFile(root / "77/b.tif", "second page bytes");
    WriteFile(root / "77/a.tif", std::string(1000, 'x') + "first");
    DocumentStore store(root.path());
    Answer answer = store.AnswerFor("77");
    EXPECT_EQ(answer.pages, 2);
    ParsedAnswer parsed = Parse(answer.body, work);
    EXPECT_EQ(parsed.count, 2);
    EXPECT_EQ(parsed.name, "77.tif");
    ASSERT_EQ(parsed.pages, (std::vector<std::string>{"77000.tif", "77001.tif"}));
    // The stored page differs from the source file, yet fnImageDecrypt returns 0 and gives back
    // the source bytes exactly. So the server enciphers each page with the cipher this library
    // reverses.
    EXPECT_NE(ReadFile(work / "pages/77000.tif"), ReadFile(root / "77/a.tif"));  // enciphered
    ASSERT_EQ(fnImageDecrypt((work / "pages/77000.tif").c_str(), (work / "plain").c_str()), 0);
    EXPECT_EQ(ReadFile(work / "plain"), ReadFile(root / "77/a.tif"));
}

// A name beyond ASCII makes the round trip: the server writes the name item in GBK and
// ReadTextItem turns it back into UTF-8.
TEST(ImageServerDocuments, AFolderNameBeyondAsciiIsSentInGbk) {
    TempFolder root, work;
    fs::create_directory(root / "档案7");
    WriteFile(root / "档案7/a.jpg", "page");
    DocumentStore store(root.path());
    const std::string body = store.AnswerFor("档案7").body;
    // The literal is split so that the "7" is not read as another hex digit of the last \x escape,
    // which would take every hex digit that follows it.
    EXPECT_NE(body.find("&name=\xB5\xB5\xB0\xB8"
                        "7.jpg&"),
              std::string::npos);                    // 档案 in GBK
    EXPECT_EQ(Parse(body, work).name, "档案7.jpg");  // read back as UTF-8
}

// A file "<number>.answer" is sent back byte for byte. A number with no folder is answered with
// the empty answer, and so is an empty or dot name, or one with "/" or "\". So inner/5 cannot be
// reached, although it holds a page.
TEST(ImageServerDocuments, CannedUnknownAndPathLikeNumbers) {
    TempFolder root;
    WriteFile(root / "9.answer", "n=1&name=x.jpg&v=1&0|999|short");
    fs::create_directory(root / "inner");
    fs::create_directory(root / "inner/5");
    WriteFile(root / "inner/5/p.jpg", "page");
    DocumentStore store(root.path());
    EXPECT_EQ(store.AnswerFor("9").body, "n=1&name=x.jpg&v=1&0|999|short");
    for (const char* number : {"404", "", ".", "..", "inner/5", "../", "inner\\5"}) {
        // The streamed number names the case that failed.
        EXPECT_EQ(store.AnswerFor(number).body, "count=0&name=&version=1&") << number;
    }
}

// The fetch uses a 5 second connect time-out and a 5 second stall limit, in the order of
// CurlFetchOptions.
TEST(ImageServerProcess, ServesOverHttpAndLogsEachRequest) {
    TempFolder root, cache;
    fs::create_directory(root / "12");
    WriteFile(root / "12/p.jpg", "JPEGDATA");
    ImageServer server(root.path());
    ASSERT_GT(server.port(), 0);
    viewer::CurlFetch fetch({cache.path(), 5, 5});
    std::string path = fetch.DownloadToCache(server.base() + "/getimage?yxbh=12&pageno=0");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(ReadFile(path).substr(0, 30), "count=1&name=12.jpg&version=1&");
    // The request sent yxbh first, but the log shows the query parameters in the other order. The
    // byte count equals the size of the file the fetch put in the cache.
    EXPECT_EQ(server.NextLogLine(), "GET /folio/getimage?pageno=0&yxbh=12 -> 200, " +
                                        std::to_string(fs::file_size(path)) + " bytes\n");
    // Outside /getimage the server answers 404, which the fetch reports as a failure.
    EXPECT_EQ(fetch.DownloadToCache("http://127.0.0.1:" + std::to_string(server.port()) + "/other"), "");
    // A 404 is logged with a body of 0 bytes.
    EXPECT_EQ(server.NextLogLine(), "GET /other -> 404, 0 bytes\n");
}

// Connect time-out 2 s, stall limit 1 s.
TEST(ImageServerProcess, FetchFailures) {
    TempFolder root, cache;
    fs::create_directory(root / "12");
    WriteFile(root / "12/p.jpg", "JPEGDATA");
    viewer::CurlFetch fetch({cache.path(), 2, 1});
    {
        // The block ends the server before the next case.
        ImageServer slow(root.path(), 4000);  // the server says nothing for longer than the stall limit
        EXPECT_EQ(fetch.DownloadToCache(slow.base() + "/getimage?yxbh=12&pageno=0"), "");
    }
    int closedPort = 0;
    {
        // The destructor stops this server at the end of the block, so closedPort is a port it no
        // longer listens on.
        ImageServer gone(root.path());
        closedPort = gone.port();
    }
    EXPECT_EQ(fetch.DownloadToCache("http://127.0.0.1:" + std::to_string(closedPort) + "/getimage?yxbh=12"),
              "");
    // Only web requests: a local file is not fetched.
    EXPECT_EQ(fetch.DownloadToCache("file://" + (root / "12/p.jpg")), "");
    // All three failures leave the cache folder empty.
    EXPECT_TRUE(fs::is_empty(cache.path()));  // no partial files left behind
}

}  // namespace
}  // namespace folio::imageserver
