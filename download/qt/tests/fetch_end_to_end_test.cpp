// The download control end to end against folio-imaged on a loopback port of
// its own: the real fetch, cipher, image libraries, watermark and file
// system. Pictures are checked with djpeg and cjpeg, pages byte for byte and
// in headless Chromium; foliofetch --no-window for its exit statuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "download/download_worker.hpp"
#include "download/page_writer.hpp"
#include "download/texts.hpp"
#include "fake_dialog.hpp"
#include "fakes.hpp"
#include "image_server.hpp"
#include "run_program.hpp"
#include "viewer/desktop_ports.hpp"

namespace folio::download {
namespace {
namespace fs = std::filesystem;
using imageserver::testing::ImageServer;
using imageserver::testing::ProgramResult;
using imageserver::testing::RunProgram;
using testing::FakeDialog;
using viewer::testing::Exists;
using viewer::testing::ReadFile;
using viewer::testing::TempFolder;
using viewer::testing::WriteFile;

const std::string kSamples = FOLIO_SAMPLE_DOCUMENTS;
const std::string kFixtures = std::string(FOLIO_FIXTURES) + "/download/";

// A module folder (watermark, config.ini naming the server) and a download root.
struct Desk {
    explicit Desk(const std::string& serverBase, long stallSeconds = 10)
        : fetch({cache.path(), 5, stallSeconds}) {
        fs::copy_file(std::string(FOLIO_BIN_DIR) + "/orvane.jpg", module / "orvane.jpg");
        WriteFile(module / "config.ini",
                  "[ConfigInfo]\nUrlLink=" + serverBase + "\nImagePath=" + root.path() + "/\n");
        worker =
            std::make_unique<DownloadWorker>(dialog, fetch, viewer::DefaultViewerSettings(module.path()));
    }
    TempFolder module, cache, root;
    FakeDialog dialog;
    viewer::CurlFetch fetch;
    std::unique_ptr<DownloadWorker> worker;
};

// The quantisation tables (DQT segments) of a JPEG file.
std::string QuantisationTables(const std::string& jpeg) {
    std::string tables;
    for (size_t i = 2; i + 4 <= jpeg.size();) {
        if (static_cast<unsigned char>(jpeg[i]) != 0xFF) break;
        const unsigned char marker = static_cast<unsigned char>(jpeg[i + 1]);
        const size_t length =
            (static_cast<unsigned char>(jpeg[i + 2]) << 8) | static_cast<unsigned char>(jpeg[i + 3]);
        if (marker == 0xDB) tables += jpeg.substr(i + 4, length - 2);
        if (marker == 0xDA) break;
        i += 2 + length;
    }
    return tables;
}

// Reads with djpeg and has the tables cjpeg -quality 80 gives the same pixels.
void ExpectJpegOfQuality80(const std::string& path, const TempFolder& scratch) {
    const std::string pixels = scratch / "pixels.pnm";
    ASSERT_EQ(RunProgram({"djpeg", "-outfile", pixels, path}).exitCode, 0) << path;
    const std::string reference = scratch / "reference.jpg";
    ASSERT_EQ(RunProgram({"cjpeg", "-quality", "80", "-outfile", reference, pixels}).exitCode, 0);
    const std::string tables = QuantisationTables(ReadFile(path));
    EXPECT_FALSE(tables.empty()) << path;
    EXPECT_EQ(tables, QuantisationTables(ReadFile(reference))) << path;
}

// Every href and src of the page as Chromium has built it.
std::vector<std::string> ChromiumLinks(const std::string& htmlPath) {
    TempFolder profile;
    ProgramResult r = RunProgram({"chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                                  "--no-first-run", "--disable-background-networking",
                                  "--disable-component-update", "--disable-sync",
                                  "--user-data-dir=" + profile.path(), "--dump-dom", "file://" + htmlPath});
    std::vector<std::string> links;
    for (const char* attribute : {"href=\"", "src=\""}) {
        for (size_t at = r.output.find(attribute); at != std::string::npos;
             at = r.output.find(attribute, at)) {
            at += std::strlen(attribute);
            links.push_back(r.output.substr(at, r.output.find('"', at) - at));
        }
    }
    return links;
}

TEST(FetchEndToEnd, ATwoLevelTreeOfStampedPagesWithTheirHtmlPages) {
    ImageServer server(kSamples);
    ASSERT_GT(server.port(), 0);
    Desk desk(server.base());
    desk.worker->DownloadImage("2009~~A01~~1001~~~~2009~~B02~~1003~~~~end~~~~");
    ASSERT_TRUE(desk.dialog.boxes.empty()) << desk.dialog.boxes[0].text;
    EXPECT_EQ(desk.dialog.log.back(), "finished");
    EXPECT_EQ(desk.dialog.Texts(control::kTotalsLabel).back(), "下载完成：共 2 份 5 页");
    EXPECT_EQ(desk.dialog.downloadPath, desk.root / "2009");

    const std::string a01 = desk.root / "2009/A01";
    for (const char* page : {"1001000.jpg", "1001001.jpg", "1001002.jpg"})
        ExpectJpegOfQuality80(a01 + "/" + page, desk.cache);
    // The bilevel TIFF pages come out as JPEG pictures too, under ".jpg" names.
    for (const char* page : {"1003000.jpg", "1003001.jpg"})
        ExpectJpegOfQuality80(desk.root / ("2009/B02/" + std::string(page)), desk.cache);
    // Stamped: not the server's pixels.
    EXPECT_NE(RunProgram({"djpeg", a01 + "/1001000.jpg"}).output,
              RunProgram({"djpeg", kSamples + "/1001/p01.jpg"}).output);

    EXPECT_EQ(ReadFile(a01 + "/1001001.htm"), ReadFile(kFixtures + "page_001_of_3.htm"));
    EXPECT_EQ(ReadFile(desk.root / "2009/A01.html"), ReadFile(kFixtures + "index_A01_of_3.html"));
    // Nothing deciphered stays behind in the module's temp folder but the last record's enciphered pages.
    for (const auto& entry : fs::directory_iterator(desk.module / "temp"))
        EXPECT_EQ(entry.path().filename().string().rfind("1003", 0), 0u) << entry.path();
    EXPECT_FALSE(Exists(desk.module / "temp/1003_temp.tif"));
}

TEST(FetchEndToEnd, EveryLinkOfThePagesLeadsToAFileInChromium) {
    ImageServer server(kSamples);
    Desk desk(server.base());
    desk.worker->DownloadImage("2009~~A01~~1001~~~~end~~~~");
    // The index page and a middle page (the others differ only in their numbers).
    const std::vector<std::string> pages = {desk.root / "2009/A01.html", desk.root / "2009/A01/1001001.htm"};
    for (const std::string& page : pages) {
        std::vector<std::string> links = ChromiumLinks(page);
        ASSERT_EQ(links.size(), 5u) << page;  // four page links and the picture
        for (const std::string& link : links)
            EXPECT_TRUE(fs::is_regular_file(fs::path(page).parent_path() / link)) << page << " -> " << link;
    }
}

TEST(FetchEndToEnd, AStalledServerAndAClosedPortEndTheBatchWithTheDownloadMessage) {
    ImageServer slow(kSamples, 4000);
    int closedPort = 0;
    {
        ImageServer gone(kSamples);
        closedPort = gone.port();
    }
    const std::string bases[] = {slow.base(), "http://127.0.0.1:" + std::to_string(closedPort) + "/folio"};
    for (const std::string& base : bases) {
        Desk desk(base, 1);
        desk.worker->DownloadImage("1001~~~~1002~~~~end~~~~");
        ASSERT_EQ(desk.dialog.boxes.size(), 1u) << base;
        EXPECT_EQ(desk.dialog.boxes[0].text, "从影像服务器下载文件失败! \n请检查服务器地址配置是否正确!");
        EXPECT_EQ(desk.dialog.log.back(), "close host");
        EXPECT_FALSE(Exists(desk.root / "1002000.jpg"));
    }
}

// foliofetch --no-window: what it writes and its exit status.
struct ProgramRun {
    explicit ProgramRun(const std::string& serverBase) {
        fs::copy_file(std::string(FOLIO_BIN_DIR) + "/orvane.jpg", module / "orvane.jpg");
        WriteFile(module / "config.ini", "[ConfigInfo]\nUrlLink=" + serverBase + "\n");
        setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    }
    ProgramResult operator()(const std::string& list, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {FOLIOFETCH,    "--no-window", "--home",
                                         module.path(), "--root",      root.path() + "/"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(list);
        return RunProgram(args);
    }
    TempFolder module, cache, root;
};

TEST(FetchProgram, ExitStatusTellsHowTheBatchWent) {
    TempFolder documents;
    fs::copy(kSamples + "/1001", documents / "1001");
    WriteFile(documents / "5005.answer", "n=-1&name=a.jpg&v=1&");  // a negative count: the record ends early
    ImageServer server(documents.path());
    {
        ProgramRun run(server.base());
        ProgramResult r = run("X~~1001~~~~end~~~~");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_TRUE(Exists(run.root / "X/1001002.jpg"));
        EXPECT_NE(r.output.find("已下载：下载完成：共 1 份 3 页"), std::string::npos) << r.output;
    }
    {
        ProgramRun run(server.base());
        ProgramResult r = run("X~~5005~~~~X~~1001~~~~end~~~~");
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_TRUE(Exists(run.root / "X/1001000.jpg"));  // the batch went on
    }
    {
        ProgramRun run(server.base());
        EXPECT_EQ(run("X~~9999~~~~X~~1001~~~~end~~~~").exitCode, 2);  // count 0: the batch ends
        EXPECT_FALSE(Exists(run.root / "X/1001000.jpg"));
    }
    {
        ProgramRun run(server.base());
        EXPECT_EQ(run("X~~1001~~~~", {"--on-stamp-failure", "maybe"}).exitCode, 64);
        EXPECT_EQ(RunProgram({FOLIOFETCH, "--help"}).exitCode, 0);
        EXPECT_NE(RunProgram({FOLIOFETCH, "--version"}).output.find("foliofetch"), std::string::npos);
    }
}

TEST(FetchProgram, AWatermarkThatCannotBeStampedIsAnsweredByTheOption) {
    ImageServer server(kSamples);
    for (const std::string& answer : std::vector<std::string>{"original", "skip"}) {
        ProgramRun run(server.base());
        fs::remove(run.module / "orvane.jpg");  // no watermark: every stamp fails
        ProgramResult r = run("X~~1001~~~~end~~~~", {"--on-stamp-failure", answer});
        if (answer == "original") {
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(ReadFile(run.root / "X/1001001.jpg"), ReadFile(kSamples + "/1001/p02.jpg"));  // as sent
        } else {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_FALSE(Exists(run.root / "X/1001000.jpg"));
        }
    }
}

}  // namespace
}  // namespace folio::download
