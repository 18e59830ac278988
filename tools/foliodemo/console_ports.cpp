/*
 * Runs the viewer's window port on a terminal. ConsoleWindow prints pane text only when it
 * changes, prints each message box and counts those whose icon is not Information, and gives fixed
 * answers to dialogs. Each cell host it creates owns one ConsolePage. Setting the file path on a
 * page loads the picture through LoadImageFromFile, checks its header, prints the size, and
 * records the shown flag, width and height as properties that Get then returns.
 */
#include "console_ports.hpp"

#include <cstdio>

#include "folio/dib.hpp"
#include "folio/handle.hpp"
#include "picgate.h"
#include "viewer/ids.hpp"

namespace foliodemo {
namespace {

using folio::viewer::DispatchResult;
using folio::viewer::Variant;
namespace dispid = folio::viewer::dispid;

// A page cell without a screen: it keeps the properties the viewer sets and,
// when given a page file, decodes it and says what it would show.
class ConsolePage : public folio::viewer::PageComponent {
  public:
    // Seeds every property the page reports, so a Get before any Put returns a value of the right
    // type; the image properties change only when Show succeeds.
    ConsolePage() {
        properties_[dispid::kFilePath] = std::string();
        properties_[dispid::kZoom] = 100.0f;
        properties_[dispid::kImageShown] = false;
        properties_[dispid::kImageHeight19] = int32_t{0};
        properties_[dispid::kScrollX] = int32_t{0};
        properties_[dispid::kScrollY] = int32_t{0};
        properties_[dispid::kImageWidth39] = int32_t{0};
    }

    DispatchResult Put(int id, const Variant& value) override {
        properties_[id] = value;
        // The value for kFilePath must hold a std::string, or std::get throws; the property is
        // stored before the load, so the path reads back even when the page cannot be shown.
        if (id == dispid::kFilePath) Show(std::get<std::string>(value));
        return DispatchResult::Value();
    }
    // An id that was never put or seeded is added to the map by operator[] with a
    // default-constructed Variant.
    DispatchResult Get(int id) override { return DispatchResult::Value(properties_[id]); }
    DispatchResult Call(int, const std::vector<Variant>&) override { return DispatchResult::Value(); }

  private:
    void Show(const std::string& path) {
        folio::UniqueHandle dib(LoadImageFromFile(path.c_str()));
        folio::HandleLock lock(dib.get());
        // A header is read only when the handle locked; otherwise the page counts as not shown.
        auto header = lock ? folio::dib::CheckedHeader(lock.data(), lock.size()) : std::nullopt;
        if (!header) {
            std::printf("  [page] %s: cannot be shown (%s)\n", path.c_str(), GetLastErrorMsg());
            // Width and height keep their earlier values here; only the shown flag is cleared.
            properties_[dispid::kImageShown] = false;
            return;
        }
        std::printf("  [page] %s: %d x %d, %d bits per pixel\n", path.c_str(), header->width, header->height,
                    header->bitCount);
        properties_[dispid::kImageShown] = true;
        properties_[dispid::kImageWidth39] = header->width;
        properties_[dispid::kImageHeight19] = header->height;
    }

    std::map<int, Variant> properties_;
};

class ConsoleCell : public folio::viewer::CellHost {
  public:
    folio::viewer::PageComponent& Component() override { return page_; }
    // Reports the events as connected without keeping the sink, so the page never raises events.
    bool ConnectEvents(folio::viewer::ComponentEvents&, int) override { return true; }
    void DisconnectEvents() override {}
    void Place(const folio::viewer::Rect&) override {}
    void Hide() override {}
    void Focus() override {}
    folio::viewer::Point ToScreen(folio::viewer::Point client) override { return client; }

  private:
    ConsolePage page_;
};

}  // namespace

void ConsoleWindow::SetPaneText(int paneId, const std::string& text) {
    // Pane text is printed only when it differs; a pane not yet set reads as empty, so setting it
    // to an empty text prints nothing.
    if (panes_[paneId] == text) return;
    panes_[paneId] = text;
    std::printf("  [status %d] %s\n", paneId, text.c_str());
}

folio::viewer::Answer ConsoleWindow::ShowMessage(const folio::viewer::MessageBoxRequest& request) {
    // Every box is answered Ok; boxes without the Information icon add to FailureCount.
    if (request.icon != folio::viewer::Icon::Information) ++failures_;
    std::printf("  [%s] %s\n", request.caption.c_str(), request.text.c_str());
    return folio::viewer::Answer::Ok;
}

std::optional<std::string> ConsoleWindow::AskServerAddress(
    const std::string&, const std::function<std::string(const std::string&)>&) {
    return std::nullopt;
}

std::optional<std::string> ConsoleWindow::PickFolder(const std::string& title) {
    // Every folder request gets the folder given at construction, whatever the title.
    std::printf("  [folder] %s -> %s\n", title.c_str(), saveFolder_.c_str());
    return saveFolder_;
}

std::unique_ptr<folio::viewer::CellHost> ConsoleWindow::CreateCellHost(const folio::viewer::Rect&) {
    return std::make_unique<ConsoleCell>();
}

}  // namespace foliodemo
