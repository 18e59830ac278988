// Scripted stand-ins for the viewer's ports, recording every call as text.
#pragma once

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "viewer/image_libraries.hpp"
#include "viewer/ports.hpp"
#include "viewer/viewer_window.hpp"

namespace folio::viewer::testing {

std::string Show(const Variant& v);

// The page display component: a property store with scripted failures.
class FakeComponent : public PageComponent {
  public:
    FakeComponent();
    DispatchResult Put(int dispid, const Variant& value) override;
    DispatchResult Get(int dispid) override;
    DispatchResult Call(int dispid, const std::vector<Variant>& arguments) override;

    std::vector<std::string> calls;
    std::map<int, Variant> properties;
    std::map<int, std::string> failing;  // dispid -> error description
};

struct FakeCellHost;

class FakeWindow : public WindowPort {
  public:
    void SetPaneText(int paneId, const std::string& text) override;
    Answer ShowMessage(const MessageBoxRequest& request) override;
    std::optional<std::string> AskServerAddress(
        const std::string& shown, const std::function<std::string(const std::string&)>& confirm) override;
    std::optional<std::string> AskPageNumber() override;
    std::optional<std::string> AskCustomZoom(const std::function<bool(const std::string&)>& accept) override;
    std::optional<std::string> PickFolder(const std::string& title) override;
    void SetWaitCursor(bool on) override;
    void FillRect(const Rect& rect, Fill fill) override;
    void ShowContextMenu(Point screen) override;
    void FocusViewer() override;
    Size ClientSize() override { return client; }
    std::unique_ptr<CellHost> CreateCellHost(const Rect& rect) override;

    // What happened, in order ("pane 3001 ...", "box ...", "fill ...", ...).
    std::vector<std::string> log;
    std::vector<MessageBoxRequest> boxes;
    std::map<int, std::string> panes;
    std::deque<Answer> answers;                          // for boxes with OK and Cancel
    std::deque<std::optional<std::string>> dialogTexts;  // for the address, go-to and folder dialogs
    std::deque<std::optional<std::string>> zoomTexts;    // typed into the custom zoom dialog, in turn
    std::string folderTitle;
    std::vector<Point> menus;
    Size client{800, 600};
    bool componentAvailable = true;
    bool eventsConnect = true;
    int waitDepth = 0;
    // The component of the cell created last, and its host's record.
    FakeComponent* component = nullptr;
    FakeCellHost* host = nullptr;
    int hostsAlive = 0;

    std::vector<std::string> Panes(int paneId) const;
};

struct FakeCellHost : CellHost {
    explicit FakeCellHost(FakeWindow& window, Rect rect) : window(window), rect(rect) { ++window.hostsAlive; }
    ~FakeCellHost() override {
        --window.hostsAlive;
        if (window.host == this) {
            window.host = nullptr;
            window.component = nullptr;
        }
    }
    PageComponent& Component() override { return component; }
    bool ConnectEvents(ComponentEvents&, int) override { return connected = window.eventsConnect; }
    void DisconnectEvents() override { connected = false; }
    void Place(const Rect& r) override {
        rect = r;
        shown = true;
    }
    void Hide() override { shown = false; }
    void Focus() override { ++focused; }
    Point ToScreen(Point p) override { return Point{p.x + 1000, p.y + 2000}; }

    FakeWindow& window;
    FakeComponent component;
    Rect rect;
    bool connected = false;
    bool shown = true;
    int focused = 0;
};

class FakeFetch : public FetchPort {
  public:
    std::string DownloadToCache(const std::string& url) override {
        urls.push_back(url);
        return answerPath;
    }
    std::vector<std::string> urls;
    std::string answerPath;
};

class FakeShell : public ShellPort {
  public:
    void Print(const std::string& path) override { printed.push_back(path); }
    void Open(const std::string& path) override { opened.push_back(path); }
    std::vector<std::string> printed, opened;
};

// A fresh folder removed at the end of the test.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);

// An answer: count, name and version items, then one record per page.
std::string MakeAnswer(const std::string& count, const std::string& name,
                       const std::vector<std::string>& pages);

// Image libraries for the logic tests: decipher = copy (fails for sources
// listed in failDecrypt); load reads "DIB w h bits fill" text files into
// pictures; save writes "saved <w>x<h>x<bits> q<quality>".
struct FakeLibraries {
    ImageLibraries Make();
    std::set<std::string> failDecrypt;
    bool failSave = false;
    std::vector<std::string> saved;
};
// A text file that FakeLibraries' load turns into a picture of one grey value.
void WritePictureFile(const std::string& path, int width, int height, int bits, int value);

// A viewer over fakes in its own module folder.
struct Rig {
    explicit Rig(bool withLibraries = true);
    ~Rig();
    // Loads the answer through the fake fetch.
    void Load(const std::string& answer, const std::string& argument = "4711");
    std::vector<std::string> TakeCalls();  // the current component's calls since the last take

    TempFolder module;
    FakeWindow window;
    FakeFetch fetch;
    FakeShell shell;
    FakeLibraries libraries;
    uint32_t ticks = 1000;
    std::unique_ptr<ViewerWindow> viewer;
};

}  // namespace folio::viewer::testing
