// The agent's parts on their own: the page view's arithmetic, the picture
// headers, the question channel and the home folder rules.
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "browser_pictures.hpp"
#include "event_channel.hpp"
#include "home_folders.hpp"
#include "page_view.hpp"

namespace fs = std::filesystem;
using namespace folio::bridge;

TEST(BridgePageView, FitsScrollsAndTurnsLikeThePageCanvas) {
    PageView view;
    view.SetViewport(500, 400, 2.0);  // CSS pixels on a screen of two device pixels per CSS pixel
    view.SetPicture(2000, 3000);
    ASSERT_TRUE(view.Fit(1));
    EXPECT_FLOAT_EQ(view.Zoom(), 50.0f);  // 1000 device pixels wide = 500 CSS pixels
    EXPECT_EQ(view.ShownWidth(), 500);
    EXPECT_EQ(view.ShownHeight(), 750);
    EXPECT_EQ(view.MaxScrollY(), 350);

    EXPECT_TRUE(view.ScrollBy(0, 1000));  // down, clamped at the end
    EXPECT_EQ(view.ScrollY(), 350);
    EXPECT_TRUE(view.ScrollBy(1, 50));
    EXPECT_EQ(view.ScrollY(), 300);
    view.SetScrollX(-30);
    EXPECT_EQ(view.ScrollX(), 0);
    EXPECT_FALSE(view.ScrollBy(4, 10));

    // A turn keeps the fit: the turned page fits the width again.
    view.Rotate(1);
    EXPECT_EQ(view.Rotation(), 90);
    EXPECT_NEAR(view.Zoom(), 100.0f * 1000 / 3000, 1e-3);
    EXPECT_EQ(view.ShownWidth(), 500);
    view.Rotate(-2);
    EXPECT_EQ(view.Rotation(), 270);

    // An explicit zoom ends the fit and keeps the centre where it was.
    ASSERT_TRUE(view.SetZoom(100.0f));
    view.SetScrollX(200);
    view.SetScrollY(300);
    ASSERT_TRUE(view.SetZoom(200.0f));
    EXPECT_EQ(view.ScrollX(), 2 * (200 + 250) - 250);
    EXPECT_EQ(view.ScrollY(), 2 * (300 + 200) - 200);
    view.Rotate(2);
    EXPECT_FLOAT_EQ(view.Zoom(), 200.0f);
    EXPECT_FALSE(view.SetZoom(0.0f));
    EXPECT_FALSE(view.SetZoom(200000.0f));

    // A new page starts unturned at the top left with the zoom kept.
    view.SetPicture(100, 100);
    EXPECT_EQ(view.Rotation(), 0);
    EXPECT_EQ(view.ScrollX(), 0);
    EXPECT_FLOAT_EQ(view.Zoom(), 200.0f);
    EXPECT_EQ(view.MaxScrollX(), 0);  // 100 CSS pixels in a 500-pixel viewport: centred, no scrolling
}

TEST(BridgePictures, HeadersGiveTheSizeAndCutHeadersNone) {
    // A JPEG with an APP0 segment, then a baseline frame header of 300 x 200.
    std::string jpeg = std::string(
        "\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xC0\x00\x0B\x08\x00\xC8\x01\x2C\x01\x01\x11\x00", 21);
    auto size = JpegSize(jpeg);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->first, 300);
    EXPECT_EQ(size->second, 200);
    for (size_t cut = 0; cut < 17; ++cut) EXPECT_FALSE(JpegSize(jpeg.substr(0, cut))) << cut;
    EXPECT_FALSE(JpegSize(std::string("\xFF\xD8\xFF\xE0\x00\x00", 6)));  // a length below 2 is refused
    EXPECT_FALSE(JpegSize(std::string("\xFF\xD8\xFF\xDA\x00\x04\x00\x00", 8)));

    std::string png =
        std::string("\x89PNG\r\n\x1a\n\x00\x00\x00\x0DIHDR\x00\x00\x01\x00\x00\x00\x00\x80", 24);
    size = PngSize(png);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->first, 256);
    EXPECT_EQ(size->second, 128);
    EXPECT_FALSE(PngSize(png.substr(0, 23)));
    EXPECT_FALSE(PngSize(jpeg));
}

TEST(BridgeEventChannel, QuestionsWaitForTheirOwnAnswerOrTheEnd) {
    EventChannel channel;
    const int stream = channel.OpenStream();
    std::optional<PageAnswer> answer;
    std::thread asker(
        [&] { answer = channel.Ask([](int req) { return "{\"req\":" + std::to_string(req) + "}"; }); });
    auto events = channel.Wait(stream, std::chrono::seconds(5));
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), 1u);
    const int req = channel.OpenQuestion();
    EXPECT_EQ((*events)[0], "{\"req\":" + std::to_string(req) + "}");
    EXPECT_FALSE(channel.Answer(req + 1, PageAnswer{true, "wrong", ""}));
    EXPECT_TRUE(channel.Answer(req, PageAnswer{true, "42", ""}));
    asker.join();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->text, "42");
    EXPECT_FALSE(channel.Answer(req, PageAnswer{}));  // answered once only

    // A newer stream takes over; closing ends open questions unanswered.
    const int newer = channel.OpenStream();
    EXPECT_FALSE(channel.Wait(stream, std::chrono::milliseconds(1)));
    std::thread late([&] { answer = channel.Ask([](int) { return std::string("{}"); }); });
    while (channel.OpenQuestion() == 0) std::this_thread::yield();
    channel.Close();
    late.join();
    EXPECT_FALSE(answer);
    EXPECT_FALSE(channel.Wait(newer, std::chrono::milliseconds(1)));
}

TEST(BridgeHomeFolders, OnlyVisibleFoldersBelowTheHomeFolder) {
    const fs::path root = fs::temp_directory_path() / ("folio-home-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "home" / "records" / "2026");
    fs::create_directories(root / "home" / ".ssh");
    fs::create_directories(root / "outside");
    fs::create_directory_symlink(root / "outside", root / "home" / "escape");
    fs::create_directory_symlink(root / "home" / "records", root / "home" / "shortcut");
    std::ofstream(root / "home" / "notes.txt") << "x";
    HomeFolders folders((root / "home").string());

    struct Case {
        std::string relative;
        bool resolves;
    };
    for (const Case& c : std::vector<Case>{{"", true},
                                           {"records", true},
                                           {"records/2026", true},
                                           {"shortcut/2026", true},
                                           {"..", false},
                                           {"records/../..", false},
                                           {"records/./2026", false},
                                           {"records//2026", false},
                                           {"records/", false},
                                           {"/etc", false},
                                           {".ssh", false},
                                           {"escape", false},
                                           {"notes.txt", false},
                                           {"missing", false}})
        EXPECT_EQ(folders.Resolve(c.relative).has_value(), c.resolves) << c.relative;

    auto listed = folders.List("");
    ASSERT_TRUE(listed);
    EXPECT_EQ(*listed, (std::vector<std::string>{"escape", "records", "shortcut"}));
    EXPECT_TRUE(folders.Make("records", "2027"));
    EXPECT_TRUE(fs::is_directory(root / "home" / "records" / "2027"));
    for (const char* bad : {"", ".", "..", ".hidden", "a/b"})
        EXPECT_FALSE(folders.Make("records", bad)) << bad;
    EXPECT_FALSE(folders.Make("escape", "x"));
    EXPECT_TRUE(fs::is_empty(root / "outside"));
    fs::remove_all(root);
}
