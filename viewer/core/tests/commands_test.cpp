// Navigation, zoom, fitting, rotation, the page-command guard and the
// component's events, driven through scripted ports.
#include <gtest/gtest.h>

#include "fakes.hpp"
#include "viewer/ids.hpp"
#include "viewer/messages.hpp"

namespace folio::viewer {
namespace {
using namespace testing;

// A Rig that holds a document of page files "page-0", "page-1" and so on. Recorded calls, log and
// boxes are cleared afterwards so each test sees only its own effects. With pages 3 and gap set,
// the data become page-0, page-1, an empty record, then page-2, and the count item is "4".
struct Loaded : Rig {
    // With a gap, an empty record stands second from last: the count item then
    // announces one page more than the page list holds.
    explicit Loaded(int pages = 3, bool gap = false) {
        std::vector<std::string> data;
        for (int i = 0; i < pages; ++i) data.push_back("page-" + std::to_string(i));
        if (gap) data.insert(data.end() - 1, std::string());
        Load(MakeAnswer(std::to_string(data.size()), "ab.jpg", data));
        TakeCalls();
        window.log.clear();
        window.boxes.clear();
    }
    // Reads the component's file path property, or "-" when no component was ever created;
    // std::get throws if the property holds something other than a string.
    std::string Shown() {
        return window.component ? std::get<std::string>(window.component->properties[dispid::kFilePath])
                                : "-";
    }
    float Zoom() { return std::get<float>(window.component->properties[dispid::kZoom]); }
};

// On a one-page document even the fit mode stays at height, whereas on a longer document
// kFirstPage switches it to width. The one queued dialog text left unused proves the go-to dialog
// was never asked.
TEST(ViewerNavigation, OnePageDocumentIgnoresEveryNavigation) {
    Loaded rig(1);
    rig.viewer->OnCommand(command::kFitHeight);
    rig.TakeCalls();
    rig.window.dialogTexts.push_back("1");
    for (int id : {command::kFirstPage, command::kPreviousPage, command::kNextPage, command::kLastPage,
                   command::kGoToPage})
        rig.viewer->OnCommand(id);
    EXPECT_EQ(rig.viewer->FitMode(), fit::kHeight);
    EXPECT_TRUE(rig.TakeCalls().empty());
    EXPECT_EQ(rig.window.dialogTexts.size(), 1u);  // the go-to dialog never opened
}

TEST(ViewerNavigation, PagingRebindsTheCell) {
    Loaded rig(3);
    rig.viewer->OnCommand(command::kFitHeight);
    // Already on page 1, kFirstPage rebinds nothing but still sets fit width.
    rig.viewer->OnCommand(command::kFirstPage);  // on page 1: nothing but the fit mode
    EXPECT_EQ(rig.viewer->FitMode(), fit::kWidth);
    EXPECT_EQ(rig.viewer->CurrentPage(), 1);

    rig.TakeCalls();
    rig.window.log.clear();
    // The expected sequence reads properties 18, 39 and 19, clears the region 0,0,800,1000 (the
    // fake's values for 39 and 19), binds the new file, sets properties 17 and 21, fits the width,
    // calls 301 and finally reads the zoom for the pane. The bound file is temp/4711.jpg rather
    // than ab001.jpg, and it holds page 2's bytes.
    rig.viewer->OnCommand(command::kNextPage);
    EXPECT_EQ(rig.viewer->CurrentPage(), 2);
    EXPECT_EQ(rig.Shown(), rig.module / "temp/4711.jpg");
    EXPECT_EQ(ReadFile(rig.Shown()), "page-1");
    EXPECT_EQ(rig.TakeCalls(),
              (std::vector<std::string>{"get 18", "get 39", "get 19", "call 307(0,0,800,1000)", "call 305()",
                                        "put 1 \"" + rig.Shown() + "\"", "put 17 0", "put 21 3",
                                        "call 352(i16:1)", "call 301()", "get 5"}));
    // Page 2 was never marked: its marker bar is painted in the background colour.
    EXPECT_EQ(rig.window.log,
              (std::vector<std::string>{"fill background (790,38,795,560)", "pane 3003 缩放比例: 100%",
                                        "fill background (790,38,795,560)", "pane 3002 第2页/共3页"}));

    // kNextPage on the last page is ignored, so one kPreviousPage brings the viewer back to page
    // 2.
    rig.viewer->OnCommand(command::kLastPage);
    EXPECT_EQ(ReadFile(rig.Shown()), "page-2");
    rig.viewer->OnCommand(command::kNextPage);  // already last
    rig.viewer->OnCommand(command::kPreviousPage);
    EXPECT_EQ(rig.viewer->CurrentPage(), 2);
    EXPECT_EQ(rig.window.panes[pane::kPage], "第2页/共3页");
}

// Each rig first goes to page 3 so that a cancel is seen to keep the page. Typed numbers are
// clamped to 1..5, and empty or negative text gives page 1.
TEST(ViewerNavigation, GoTo) {
    struct Case {
        std::optional<std::string> typed;
        int page;
    } cases[] = {{"2", 2}, {"0", 1}, {"99", 5}, {"", 1}, {"-3", 1}, {"5", 5}, {std::nullopt, 3}};
    for (const Case& c : cases) {
        Loaded rig(5);
        rig.window.dialogTexts.push_back("3");
        rig.viewer->OnCommand(command::kGoToPage);
        rig.window.dialogTexts.push_back(c.typed);
        rig.viewer->OnCommand(command::kGoToPage);
        EXPECT_EQ(rig.viewer->CurrentPage(), c.page) << c.typed.value_or("(cancel)");
        EXPECT_EQ(ReadFile(rig.Shown()), "page-" + std::to_string(c.page - 1));
    }
}

// Four pages are announced, but the page list holds three names, so page 4 has no entry to bind:
// the path is emptied and both the cell and the host are hidden. Going back to page 1 shows them
// again.
TEST(ViewerNavigation, AnnouncedPageThatWasNeverWrittenHidesTheCell) {
    Loaded rig(3, true);
    ASSERT_EQ(rig.viewer->PageList(), (std::vector<std::string>{"ab000.jpg", "ab001.jpg", "ab003.jpg"}));
    rig.viewer->OnCommand(command::kLastPage);
    EXPECT_EQ(rig.viewer->CurrentPage(), 4);
    EXPECT_EQ(rig.Shown(), "");
    EXPECT_FALSE(rig.viewer->CellVisible(0));
    EXPECT_FALSE(rig.window.host->shown);
    EXPECT_EQ(rig.window.panes[pane::kPage], "第4页/共4页");
    // Page commands do nothing while the cell shows no page.
    rig.TakeCalls();
    rig.viewer->OnCommand(command::kZoomIn);
    EXPECT_TRUE(rig.TakeCalls().empty());
    rig.viewer->OnCommand(command::kFirstPage);
    EXPECT_TRUE(rig.viewer->CellVisible(0));
    EXPECT_TRUE(rig.window.host->shown);
}

// When page 2's file is gone, the page number and pane still advance, but the bound file keeps
// page 1's bytes.
TEST(ViewerNavigation, DeletedPageFileKeepsThePreviousPicture) {
    Loaded rig(3);
    std::filesystem::remove(rig.module / "temp/ab001.jpg");
    rig.viewer->OnCommand(command::kNextPage);
    EXPECT_EQ(rig.viewer->CurrentPage(), 2);
    EXPECT_EQ(ReadFile(rig.Shown()), "page-0");
    EXPECT_EQ(rig.window.panes[pane::kPage], "第2页/共3页");
}

// Zoom out multiplies by 0.75 and zoom in by 1.25, and a step whose result falls outside the
// limits is refused. So 4 gives 3 and then 2.25, and a third step would give 1.6875, which is
// refused. 5243 gives 6553.75, while 5244 would give 6555, which is refused. The pane shows the
// integer part, so 2.25 shows as "2%". The fit mode turns explicit even for a refused press.
TEST(ViewerZoom, StepsStayWithinTheLimits) {
    struct Case {
        float start;
        int command;
        std::vector<float> zooms;  // after each of three presses
        std::vector<std::string> panes;
    } cases[] = {
        {4.0f, command::kZoomOut, {3.0f, 2.25f, 2.25f}, {"缩放比例: 3%", "缩放比例: 2%", "缩放比例: 2%"}},
        {5243.0f,
         command::kZoomIn,
         {6553.75f, 6553.75f, 6553.75f},
         {"缩放比例: 6553%", "缩放比例: 6553%", "缩放比例: 6553%"}},
        {5244.0f,
         command::kZoomIn,
         {5244.0f, 5244.0f, 5244.0f},
         {"缩放比例: 5244%", "缩放比例: 5244%", "缩放比例: 5244%"}},
    };
    for (const Case& c : cases) {
        Loaded rig;
        // The starting zoom is written straight into the fake's property, bypassing the viewer.
        rig.window.component->properties[dispid::kZoom] = c.start;
        for (size_t i = 0; i < 3; ++i) {
            rig.viewer->OnCommand(c.command);
            EXPECT_EQ(rig.Zoom(), c.zooms[i]) << c.start;
            EXPECT_EQ(rig.window.panes[pane::kZoom], c.panes[i]) << c.start;
            EXPECT_EQ(rig.viewer->FitMode(), fit::kExplicitZoom);
        }
        EXPECT_EQ(rig.window.panes[pane::kMessage], c.command == command::kZoomIn ? "放大" : "缩小");
    }
}

// Presets write property 5 and call 301, fits call 352 with mode 0, 1 or 2, and rotations call
// 320, 321 or 311 and leave the fit width from loading in place. Help and About reach no component
// member and leave the message pane empty. Every command ends with the zoom read for the pane.
TEST(ViewerZoom, PresetsFitsAndRotations) {
    struct Case {
        int command;
        std::vector<std::string> calls;
        int fitMode;
        std::string name;
    } cases[] = {
        {command::kZoom25, {"put 5 f:25", "call 301()"}, fit::kExplicitZoom, "25%大小"},
        {command::kZoom50, {"put 5 f:50", "call 301()"}, fit::kExplicitZoom, "50%大小"},
        {command::kZoom100, {"put 5 f:100", "call 301()"}, fit::kExplicitZoom, "100%大小"},
        {command::kZoom200, {"put 5 f:200", "call 301()"}, fit::kExplicitZoom, "200%大"},
        {command::kFitWindow, {"call 352(i16:0)"}, fit::kWindow, "适应窗体"},
        {command::kFitWidth, {"call 352(i16:1)"}, fit::kWidth, "适应宽度"},
        {command::kFitHeight, {"call 352(i16:2)"}, fit::kHeight, "适应高度"},
        {command::kRotateRight, {"call 321()"}, fit::kWidth, "向右旋转"},
        {command::kRotateLeft, {"call 320()"}, fit::kWidth, "向左旋转"},
        {command::kRotate180, {"call 311()"}, fit::kWidth, "旋转180度"},
        {command::kHelp, {}, fit::kWidth, ""},
        {command::kAbout, {}, fit::kWidth, ""},
    };
    for (const Case& c : cases) {
        Loaded rig;
        rig.window.component->properties[dispid::kZoom] = 200.0f;
        rig.viewer->OnCommand(c.command);
        std::vector<std::string> calls = c.calls;
        calls.push_back("get 5");  // the zoom pane refresh
        EXPECT_EQ(rig.TakeCalls(), calls) << c.name;
        EXPECT_EQ(rig.viewer->FitMode(), c.fitMode) << c.name;
        EXPECT_EQ(rig.window.panes[pane::kMessage], c.name);
    }
    Loaded rig;
    rig.viewer->OnCommand(command::kZoomIn, 1);  // not a menu or toolbar command
    EXPECT_TRUE(rig.TakeCalls().empty());
}

// Each typed text goes to the dialog's accept check. A value outside 2..2000, or one that is not a
// number, brings one warning box, and the fake then offers the next text. For example, "1", "2001"
// and "2" give two boxes and a zoom of 2. After a cancel the zoom keeps its old value of 100, but
// the fit mode still becomes explicit.
TEST(ViewerZoom, CustomZoomDialog) {
    struct Case {
        std::vector<std::optional<std::string>> typed;
        int refusals;
        float zoom;
    } cases[] = {
        {{"1", "2001", "2"}, 2, 2.0f},      {{"2000"}, 0, 2000.0f},      {{"150"}, 0, 150.0f},
        {{"abc", std::nullopt}, 1, 100.0f}, {{std::nullopt}, 0, 100.0f},
    };
    for (const Case& c : cases) {
        Loaded rig;
        rig.window.zoomTexts.assign(c.typed.begin(), c.typed.end());
        rig.viewer->OnCommand(command::kCustomZoom);
        ASSERT_EQ(rig.window.boxes.size(), static_cast<size_t>(c.refusals));
        for (const MessageBoxRequest& box : rig.window.boxes) {
            EXPECT_EQ(box.text, "请输入合适的值(2-2000)!");
            EXPECT_EQ(box.caption, "提示");
            EXPECT_EQ(box.owner, Owner::None);
            EXPECT_EQ(box.icon, Icon::Warning);
        }
        EXPECT_EQ(rig.Zoom(), c.zoom);
        EXPECT_EQ(rig.viewer->FitMode(), fit::kExplicitZoom);  // also after Cancel
        EXPECT_EQ(rig.window.panes[pane::kMessage], "自定义大小");
    }
}

// After a window fit, a resize to 1000x700 reads property 18 and fits again. The host and the cell
// get (0,28,990,660), so the right edge is 10 less than the width and the bottom is 40 less than
// the height.
TEST(ViewerZoom, FitModeIsAppliedAgainOnBindAndResize) {
    Loaded rig;
    rig.viewer->OnCommand(command::kFitWindow);
    rig.TakeCalls();
    rig.viewer->OnResize(1000, 700);
    EXPECT_EQ(rig.TakeCalls(), (std::vector<std::string>{"get 18", "call 352(i16:0)"}));
    EXPECT_EQ(rig.window.host->rect, (Rect{0, 28, 990, 660}));
    EXPECT_EQ(rig.viewer->CellRect(0), (Rect{0, 28, 990, 660}));

    rig.viewer->OnCommand(command::kZoomIn);
    rig.TakeCalls();
    rig.viewer->OnResize(900, 700);
    EXPECT_TRUE(rig.TakeCalls().empty());  // an explicit zoom survives a resize

    // A new document after a zoom binds its first page without a fit call.
    rig.Load(MakeAnswer("2", "cd.jpg", {"x", "y"}));
    std::vector<std::string> calls = rig.TakeCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "call 352(i16:1)"), 0);
    EXPECT_EQ(rig.viewer->FitMode(), fit::kExplicitZoom);
    // Paging sets fit width again and the bind applies it.
    rig.viewer->OnCommand(command::kNextPage);
    calls = rig.TakeCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "call 352(i16:1)"), 1);
}

// A failed page command puts the failure text in the message pane and opens the error box with an
// Information icon. The zoom pane refresh and the command's name then follow, so the name
// overwrites the failure text in the message pane.
TEST(ViewerGuard, ComponentErrorInAPageCommand) {
    Loaded rig;
    rig.window.component->failing[dispid::kRotateLeft] = "boom";
    rig.viewer->OnCommand(command::kRotateLeft);
    EXPECT_EQ(rig.window.log, (std::vector<std::string>{
                                  "pane 3001 对不起,图像操作失败...",
                                  "box[错误] 对不起，控件执行图像操作失败,请尝试使用用相似功能操作...",
                                  "pane 3003 缩放比例: 100%",
                                  "pane 3001 向左旋转",
                              }));
    EXPECT_EQ(rig.window.boxes[0].icon, Icon::Information);
}

// A failed bind shows the component's description, or a fixed text when the description is empty,
// under the caption "错误". The page number has already moved to 2.
TEST(ViewerGuard, BindingErrorShowsTheComponentsDescription) {
    for (std::string description : {std::string("cannot open file"), std::string()}) {
        Loaded rig;
        rig.window.component->failing[dispid::kFilePath] = description;
        rig.viewer->OnCommand(command::kNextPage);
        ASSERT_EQ(rig.window.boxes.size(), 1u);
        EXPECT_EQ(rig.window.boxes[0].text,
                  description.empty() ? "对不起，控件执行操作失败..." : description);
        EXPECT_EQ(rig.window.boxes[0].caption, "错误");
        EXPECT_EQ(rig.viewer->CurrentPage(), 2);
    }
    // Errors of the clear step are ignored.
    Loaded rig;
    rig.window.component->failing[dispid::kClearRegion] = "ignored";
    rig.viewer->OnCommand(command::kNextPage);
    EXPECT_TRUE(rig.window.boxes.empty());
}

// Dragging subtracts the mouse movement from the scroll position: x goes from 50 to 20 and y from
// 10 to 15. The scroll position is clamped at 0.
TEST(ViewerEvents, DragKeysAndMenu) {
    Loaded rig;
    FakeComponent& c = *rig.window.component;
    c.properties[dispid::kScrollX] = int32_t{50};
    c.properties[dispid::kScrollY] = int32_t{10};
    rig.viewer->OnButtonDown(0, input::kLeftButton, 0, 100, 100);
    rig.viewer->OnMouseMove(0, input::kLeftButton, 0, 130, 95);  // 30 right, 5 up
    EXPECT_EQ(c.properties[dispid::kScrollX], Variant(int32_t{20}));
    EXPECT_EQ(c.properties[dispid::kScrollY], Variant(int32_t{15}));
    rig.viewer->OnMouseMove(0, input::kLeftButton, 0, 200, 95);  // never below 0
    EXPECT_EQ(c.properties[dispid::kScrollX], Variant(int32_t{0}));
    rig.viewer->OnMouseMove(0, 0, 0, 0, 0);  // no button held: nothing
    EXPECT_EQ(c.properties[dispid::kScrollX], Variant(int32_t{0}));

    // Arrow keys scroll 4 units and Page Up or Page Down scroll 600 units through call 323, with a
    // direction code first; any other key makes no call.
    rig.TakeCalls();
    struct Key {
        int code;
        std::string call;
    } keys[] = {
        {input::kKeyLeft, "call 323(i16:3,4)"},     {input::kKeyUp, "call 323(i16:1,4)"},
        {input::kKeyRight, "call 323(i16:2,4)"},    {input::kKeyDown, "call 323(i16:0,4)"},
        {input::kKeyPageUp, "call 323(i16:1,600)"}, {input::kKeyPageDown, "call 323(i16:0,600)"},
    };
    for (const Key& k : keys) {
        rig.viewer->OnKeyDown(0, k.code, 0);
        EXPECT_EQ(rig.TakeCalls(), std::vector<std::string>{k.call});
    }
    rig.viewer->OnKeyDown(0, 'A', 0);
    EXPECT_TRUE(rig.TakeCalls().empty());

    // A right click at (40,60) opens the menu at (1040,2060), which is the point offset by
    // (1000,2000), and selects cell 0.
    rig.viewer->OnButtonDown(0, input::kRightButton, 0, 40, 60);
    EXPECT_EQ(rig.window.menus, (std::vector<Point>{{1040, 2060}}));
    EXPECT_EQ(rig.viewer->SelectedCell(), 0);

    // A click after a left button-down reads property 18, calls 319 and focuses the host once.
    rig.viewer->OnButtonDown(0, input::kLeftButton, 0, 1, 1);
    rig.TakeCalls();
    rig.viewer->OnClick(0);
    EXPECT_EQ(rig.TakeCalls(), (std::vector<std::string>{"get 18", "call 319()"}));
    EXPECT_EQ(rig.window.host->focused, 1);

    rig.viewer->ScrollCurrentPage(scroll::kUp, 120);
    EXPECT_EQ(rig.TakeCalls(), std::vector<std::string>{"call 323(i16:1,120)"});
    // A failing scroll through ScrollCurrentPage opens no box.
    c.failing[dispid::kScroll] = "swallowed";
    rig.viewer->ScrollCurrentPage(scroll::kDown, 120);
    EXPECT_TRUE(rig.window.boxes.empty());
}

// Clicking the cell on page 2 first paints the bar in the background colour and then paints it
// black. The flag list marks only the second page, and MarkedPage counts from 0, so it returns 1
// while the current page is 2.
TEST(ViewerEvents, MarkerFollowsTheSelectedPage) {
    Loaded rig;
    rig.viewer->OnCommand(command::kNextPage);
    rig.window.log.clear();
    rig.viewer->OnButtonDown(0, input::kLeftButton, 0, 1, 1);
    rig.viewer->OnClick(0);
    EXPECT_EQ(rig.window.log,
              (std::vector<std::string>{"fill background (790,38,795,560)", "fill black (790,38,795,560)"}));
    EXPECT_EQ(rig.viewer->MarkFlags(), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(rig.viewer->MarkedPage(), 1);
    EXPECT_EQ(rig.viewer->MarkerRect(), (Rect{790, 38, 795, 560}));
}

// Showing the window binds an empty path, and 301 is never called.
TEST(ViewerEvents, ShowingTheWindowTakesThePageOffTheComponent) {
    Loaded rig;
    rig.viewer->OnShowWindow();
    std::vector<std::string> calls = rig.TakeCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "put 1 \"\""), calls.end());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "call 301()"), 0);
}

}  // namespace
}  // namespace folio::viewer
