/*
 * Runs one <folio-viewer> instance by putting the viewer core behind WebWindow, a window port that
 * turns each display action into a JSON event on the instance's channel. WebCell and WebComponent
 * stand in for each cell's page display component and keep its state in a PageView. Events from
 * the element go into Handle, which passes them to the core or to a cell's event sink. Handle then
 * calls Flush, which sends a view event for each changed cell, publishes the configuration and
 * prepares the next page ahead. The PictureStore prepares pictures, and Get serves them back under
 * the instance's pictures/ path.
 */
#include "viewer_instance.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "browser_pictures.hpp"
#include "folio/paths.hpp"
#include "json_writer.hpp"
#include "page_view.hpp"
#include "viewer/desktop_ports.hpp"
#include "viewer/ids.hpp"
#include "viewer/messages.hpp"
#include "viewer/viewer_window.hpp"

namespace folio::bridge {
namespace {

namespace viewer = folio::viewer;
namespace dispid = viewer::dispid;
using viewer::DispatchResult;
using viewer::Variant;

// Text the component gives when a page file cannot be shown.
constexpr const char* kCannotShowPicture = "无法显示图像文件: ";

// Maps toolbar command ids to the icon names the element uses; any other id gives an empty name.
const char* IconFor(int command) {
    switch (command) {
        case viewer::command::kSave:
            return "save";
        case viewer::command::kPrint:
            return "print";
        case viewer::command::kRefresh:
            return "refresh";
        case viewer::command::kZoomIn:
            return "zoom-in";
        case viewer::command::kZoomOut:
            return "zoom-out";
        case viewer::command::kCustomZoom:
            return "zoom-custom";
        case viewer::command::kFitWindow:
            return "fit-window";
        case viewer::command::kFitWidth:
            return "fit-width";
        case viewer::command::kFitHeight:
            return "fit-height";
        case viewer::command::kRotateLeft:
            return "rotate-left";
        case viewer::command::kRotateRight:
            return "rotate-right";
        case viewer::command::kRotate180:
            return "rotate-180";
        case viewer::command::kFirstPage:
            return "first-page";
        case viewer::command::kPreviousPage:
            return "previous-page";
        case viewer::command::kNextPage:
            return "next-page";
        case viewer::command::kLastPage:
            return "last-page";
        case viewer::command::kGoToPage:
            return "go-to-page";
        case viewer::command::kServerAddress:
            return "server-address";
        default:
            return "";
    }
}

// Writes a rect as the JSON array [left,top,right,bottom], giving edges rather than a width and
// height.
std::string RectJson(const viewer::Rect& rect) {
    return "[" + std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
           std::to_string(rect.right) + "," + std::to_string(rect.bottom) + "]";
}

// Gives numeric variants as a double, with bool as 1 or 0. Strings and other kinds give nullopt,
// which callers report as a type mismatch or an invalid argument.
std::optional<double> AsNumber(const Variant& value) {
    if (auto* v = std::get_if<float>(&value)) return *v;
    if (auto* v = std::get_if<int32_t>(&value)) return *v;
    if (auto* v = std::get_if<int16_t>(&value)) return *v;
    if (auto* v = std::get_if<bool>(&value)) return *v ? 1 : 0;
    return std::nullopt;
}

class WebWindow;

// The page display component of one cell: the view the element draws, and the
// picture it draws it from, with the ids of the viewer window's PageCanvas:
// 19 and 39 are the picture's height and width as turned, 27 and 28 the scroll
// position in CSS pixels; 17, 21, 24, 32, 33, 38 and 2048 are kept and read back
// as put; 305, 307 and 319 change nothing; any other call fails with an empty
// description, as an unknown member would.
class WebComponent : public viewer::PageComponent {
  public:
    // Only a reference to the store is kept; all cells of a window share the same store.
    explicit WebComponent(PictureStore& store) : store_(store) {}

    DispatchResult Put(int id, const Variant& value) override;
    DispatchResult Get(int id) override;
    DispatchResult Call(int id, const std::vector<Variant>& arguments) override;

    PageView& View() { return view_; }
    const std::shared_ptr<const BrowserPicture>& Picture() const { return picture_; }
    // Reports whether the view changed since the last call and clears the flag, so Flush sends
    // each change once.
    bool TakeDirty() { return std::exchange(dirty_, false); }
    void MarkDirty() { dirty_ = true; }

  private:
    DispatchResult Show(const std::string& path);

    PictureStore& store_;
    PageView view_;
    std::shared_ptr<const BrowserPicture> picture_;
    std::string path_;
    std::map<int, Variant> kept_;
    // Starts true so that the first Flush after creation sends the cell's initial view.
    bool dirty_ = true;
};

DispatchResult WebComponent::Put(int id, const Variant& value) {
    switch (id) {
        // Only a string is accepted. Setting the path loads the picture, or clears it when the
        // path is empty.
        case dispid::kFilePath: {
            const std::string* path = std::get_if<std::string>(&value);
            if (path == nullptr) return DispatchResult::Error("type mismatch");
            return Show(*path);
        }
        case dispid::kZoom: {
            std::optional<double> zoom = AsNumber(value);
            // Non-numbers and zooms outside 0.01..100000 fail and leave the view unchanged.
            if (!zoom || !view_.SetZoom(static_cast<float>(*zoom)))
                return DispatchResult::Error("zoom out of range");
            break;
        }
        case dispid::kScrollX:
        case dispid::kScrollY: {
            std::optional<double> at = AsNumber(value);
            if (!at) return DispatchResult::Error("type mismatch");
            // The value is clamped into int32 range before the cast; PageView then clamps the
            // position to 0..max.
            const int32_t position = static_cast<int32_t>(std::clamp(*at, -2.0e9, 2.0e9));
            id == dispid::kScrollX ? view_.SetScrollX(position) : view_.SetScrollY(position);
            break;
        }
        default:
            // Other ids are stored as given and returned by Get. They do not mark the view dirty.
            kept_[id] = value;
            return DispatchResult::Value();
    }
    dirty_ = true;
    return DispatchResult::Value();
}

DispatchResult WebComponent::Show(const std::string& path) {
    // The path is recorded even when preparation fails, so Get(kFilePath) returns whatever was
    // last set.
    path_ = path;
    dirty_ = true;
    // An empty path clears the picture and reports no error.
    if (path.empty()) {
        picture_.reset();
        view_.ClearPicture();
        return DispatchResult::Value();
    }
    std::string error;
    std::shared_ptr<const BrowserPicture> picture = store_.Prepare(path, error);
    if (!picture) {
        picture_.reset();
        view_.ClearPicture();
        // On failure the cell shows nothing, and the error holds the component's message text
        // followed by the store's reason.
        return DispatchResult::Error(kCannotShowPicture + error);
    }
    picture_ = std::move(picture);
    // SetPicture keeps the zoom, or recomputes it for the new size when a fit is in force.
    view_.SetPicture(picture_->width, picture_->height);
    return DispatchResult::Value();
}

DispatchResult WebComponent::Get(int id) {
    switch (id) {
        case dispid::kFilePath:
            return DispatchResult::Value(path_);
        case dispid::kZoom:
            return DispatchResult::Value(view_.Zoom());
        case dispid::kImageShown:
            return DispatchResult::Value(view_.HasPicture());
        // Width and height are given as turned, so at 90 or 270 degrees the picture's sides swap.
        case dispid::kImageWidth39:
            return DispatchResult::Value(view_.Rotation() % 180 == 0 ? view_.PictureWidth()
                                                                     : view_.PictureHeight());
        case dispid::kImageHeight19:
            return DispatchResult::Value(view_.Rotation() % 180 == 0 ? view_.PictureHeight()
                                                                     : view_.PictureWidth());
        case dispid::kScrollX:
            return DispatchResult::Value(view_.ScrollX());
        case dispid::kScrollY:
            return DispatchResult::Value(view_.ScrollY());
        default: {
            auto it = kept_.find(id);
            // An id that was never put returns an empty Variant, not an error.
            return DispatchResult::Value(it == kept_.end() ? Variant{} : it->second);
        }
    }
}

DispatchResult WebComponent::Call(int id, const std::vector<Variant>& arguments) {
    // A missing or non-numeric argument gives nullopt.
    auto number = [&](size_t at) { return at < arguments.size() ? AsNumber(arguments[at]) : std::nullopt; };
    switch (id) {
        case dispid::kRedraw:
            dirty_ = true;
            return DispatchResult::Value();
        case dispid::kFit: {
            std::optional<double> option = number(0);
            // The double is truncated to an int; any option other than 0, 1 or 2 fails.
            if (!option || !view_.Fit(static_cast<int>(*option)))
                return DispatchResult::Error("invalid fit option");
            break;
        }
        case dispid::kRotateLeft:
            view_.Rotate(-1);
            break;
        case dispid::kRotateRight:
            view_.Rotate(1);
            break;
        case dispid::kRotate180:
            view_.Rotate(2);
            break;
        case dispid::kScroll: {
            // Direction and amount are both required; an amount outside int32 is clamped before
            // ScrollBy checks the direction.
            std::optional<double> direction = number(0), amount = number(1);
            if (!direction || !amount ||
                !view_.ScrollBy(static_cast<int>(*direction),
                                static_cast<int32_t>(std::clamp(*amount, -2.0e9, 2.0e9))))
                return DispatchResult::Error("invalid scroll");
            break;
        }
        // These are accepted as no-ops and leave the view unmarked.
        case dispid::kClearDisplay:
        case dispid::kClearRegion:
        case dispid::kAfterClick:
            return DispatchResult::Value();
        default:
            return DispatchResult::Error("");
    }
    dirty_ = true;
    return DispatchResult::Value();
}

class WebCell;

// The window port: everything the core shows becomes an event to the element.
class WebWindow : public viewer::WindowPort {
  public:
    WebWindow(EventChannel& channel, PictureStore& store,
              std::function<std::optional<std::string>(const std::string&)> pickFolder,
              std::string pictureBase)
        : channel_(channel),
          store_(store),
          pickFolder_(std::move(pickFolder)),
          pictureBase_(std::move(pictureBase)) {}

    void SetPaneText(int paneId, const std::string& text) override {
        channel_.Send(JsonObject().Add("t", "pane").Add("id", paneId).Add("text", text).str());
    }

    viewer::Answer ShowMessage(const viewer::MessageBoxRequest& request) override {
        // Pending views go out before the box, so the page behind it shows the current state.
        Flush();
        const char* icon = request.icon == viewer::Icon::Information ? "information"
                           : request.icon == viewer::Icon::Warning   ? "warning"
                                                                     : "none";
        const bool okCancel = request.buttons == viewer::Buttons::OkCancel;
        const bool ok =
            AskMessageBox(channel_, request.text, request.caption, icon, okCancel ? "okcancel" : "ok");
        // A box closed without an answer (the page went away) counts as its Cancel.
        return !okCancel || ok ? viewer::Answer::Ok : viewer::Answer::Cancel;
    }

    std::optional<std::string> AskServerAddress(
        const std::string& shown, const std::function<std::string(const std::string&)>& confirm) override {
        // The dialog is sent with again=0. confirm runs on the typed text before dialogEnd, so the
        // dialog stays open while the core checks the address.
        std::optional<PageAnswer> answer = AskDialog(viewer::resource::kServerAddressDialog, shown, 0);
        // This is a comma expression: EndDialog runs first, then nullopt is returned.
        if (!answer || !answer->ok) return EndDialog(), std::nullopt;
        std::string result = confirm(answer->text);
        EndDialog();
        return result;
    }

    std::optional<std::string> AskPageNumber() override {
        std::optional<PageAnswer> answer =
            AskDialog(viewer::resource::kGoToDialog, viewer::text::kGoToInitial, 0);
        // EndDialog is sent before the answer is examined, because every outcome closes this
        // dialog.
        EndDialog();
        if (!answer || !answer->ok) return std::nullopt;
        return answer->text;
    }

    std::optional<std::string> AskCustomZoom(const std::function<bool(const std::string&)>& accept) override {
        int dialog = 0;
        // Loops until the page cancels or gives no answer, or until accept takes the text. After
        // the first refusal each request carries again=1.
        for (;;) {
            std::optional<PageAnswer> answer =
                AskDialog(viewer::resource::kCustomZoomDialog, viewer::text::kCustomZoomInitial, dialog);
            if (!answer || !answer->ok) return EndDialog(), std::nullopt;
            if (accept(answer->text)) return EndDialog(), answer->text;
            dialog = 1;  // refused: the same dialog stays open for another try
        }
    }

    std::optional<std::string> PickFolder(const std::string& title) override {
        Flush();
        // With no folder picker supplied, the request answers nullopt.
        return pickFolder_ ? pickFolder_(title) : std::nullopt;
    }

    void SetWaitCursor(bool on) override {
        channel_.Send(JsonObject().Add("t", "cursor").Add("wait", on).str());
    }
    void FillRect(const viewer::Rect& rect, viewer::Fill fill) override {
        // Empty or inverted rectangles are dropped without sending an event.
        if (rect.width() <= 0 || rect.height() <= 0) return;
        channel_.Send(JsonObject()
                          .Add("t", "fill")
                          .Raw("rect", RectJson(rect))
                          .Add("fill", fill == viewer::Fill::Black ? "black" : "background")
                          .str());
    }
    void ShowContextMenu(viewer::Point screen) override {
        Flush();
        channel_.Send(JsonObject().Add("t", "menu").Add("x", screen.x).Add("y", screen.y).str());
    }
    void FocusViewer() override { channel_.Send(JsonObject().Add("t", "focus").str()); }
    // The size is 800x600 until the element first reports a resize.
    viewer::Size ClientSize() override { return client_; }
    std::unique_ptr<viewer::CellHost> CreateCellHost(const viewer::Rect& rect) override;

    // From the element.
    void SetClient(int width, int height, double ratio);
    double DeviceRatio() const { return ratio_; }
    WebCell* FindCell(int id) const;

    // Sends the view of every cell whose component changed.
    void Flush();

    // Cells register themselves while they live.
    void Attach(WebCell* cell) { cells_.push_back(cell); }
    // std::erase removes every entry equal to this cell.
    void Detach(WebCell* cell) { std::erase(cells_, cell); }
    EventChannel& Channel() { return channel_; }
    PictureStore& Store() { return store_; }

  private:
    // The channel passes the builder a request number, which goes into the event as req so the
    // page's answer can be matched. Pending views are sent first.
    std::optional<PageAnswer> AskDialog(int dialog, const std::string& text, int again) {
        Flush();
        return channel_.Ask([&](int req) {
            return JsonObject()
                .Add("t", "dialog")
                .Add("req", req)
                .Add("dialog", dialog)
                .Add("text", text)
                .Add("again", again)
                .str();
        });
    }
    void EndDialog() { channel_.Send(JsonObject().Add("t", "dialogEnd").str()); }

    EventChannel& channel_;
    PictureStore& store_;
    std::function<std::optional<std::string>(const std::string&)> pickFolder_;
    std::string pictureBase_;
    viewer::Size client_{800, 600};
    double ratio_ = 1.0;
    std::vector<WebCell*> cells_;
    // Cell ids start at 1 and only ever increase within a window.
    int nextCell_ = 1;

    friend class WebCell;
};

class WebCell : public viewer::CellHost {
  public:
    // The cell registers and sends its create event before Place, so the element knows the cell
    // before its first place event. Place also sets the viewport.
    WebCell(WebWindow& window, int id, const viewer::Rect& rect)
        : window_(window), id_(id), component_(window.Store()) {
        window_.Attach(this);
        window_.Channel().Send(JsonObject().Add("t", "cell").Add("op", "create").Add("cell", id_).str());
        Place(rect);
    }
    ~WebCell() override {
        // The cell leaves the window's list before destroy is sent, so later Flush and FindCell
        // calls no longer see it.
        window_.Detach(this);
        window_.Channel().Send(JsonObject().Add("t", "cell").Add("op", "destroy").Add("cell", id_).str());
    }

    viewer::PageComponent& Component() override { return component_; }
    // Keeps the core's sink and cell index; Handle routes mouse and key events through them.
    bool ConnectEvents(viewer::ComponentEvents& sink, int cell) override {
        sink_ = &sink;
        index_ = cell;
        return true;
    }
    void DisconnectEvents() override { sink_ = nullptr; }
    void Place(const viewer::Rect& rect) override {
        rect_ = rect;
        UpdateViewport();
        window_.Channel().Send(JsonObject()
                                   .Add("t", "cell")
                                   .Add("op", "place")
                                   .Add("cell", id_)
                                   .Raw("rect", RectJson(rect))
                                   .str());
    }
    void Hide() override {
        window_.Channel().Send(JsonObject().Add("t", "cell").Add("op", "hide").Add("cell", id_).str());
    }
    void Focus() override {
        window_.Channel().Send(JsonObject().Add("t", "cell").Add("op", "focus").Add("cell", id_).str());
    }
    // The element places menus in its own box.
    viewer::Point ToScreen(viewer::Point client) override {
        // Client points are offset only by the cell's top-left corner, giving coordinates in the
        // element's box.
        return {rect_.left + client.x, rect_.top + client.y};
    }

    void UpdateViewport() {
        // Runs on every Place and on every client resize. Marking the component dirty makes the
        // next Flush send the new viewport.
        component_.View().SetViewport(rect_.width(), rect_.height(), window_.DeviceRatio());
        component_.MarkDirty();
    }

    int Id() const { return id_; }
    viewer::ComponentEvents* Sink() const { return sink_; }
    int Index() const { return index_; }
    WebComponent& Page() { return component_; }

  private:
    WebWindow& window_;
    int id_;
    WebComponent component_;
    viewer::Rect rect_;
    viewer::ComponentEvents* sink_ = nullptr;
    int index_ = 0;
};

std::unique_ptr<viewer::CellHost> WebWindow::CreateCellHost(const viewer::Rect& rect) {
    // Each new cell takes the next id.
    return std::make_unique<WebCell>(*this, nextCell_++, rect);
}

void WebWindow::SetClient(int width, int height, double ratio) {
    client_ = {width, height};
    ratio_ = ratio;
    // Every live cell takes the new device ratio, and its rectangle stays until the core places it
    // again.
    for (WebCell* cell : cells_) cell->UpdateViewport();
}

WebCell* WebWindow::FindCell(int id) const {
    for (WebCell* cell : cells_)
        if (cell->Id() == id) return cell;
    return nullptr;
}

// Sends one view event for each dirty cell, in the order the cells registered; unchanged cells
// send nothing.
void WebWindow::Flush() {
    for (WebCell* cell : cells_) {
        WebComponent& page = cell->Page();
        if (!page.TakeDirty()) continue;
        const PageView& view = page.View();
        JsonObject event;
        event.Add("t", "view").Add("cell", cell->Id());
        // src is the instance's picture URL plus the store key, or JSON null when no picture is
        // shown.
        if (page.Picture())
            event.Add("src", pictureBase_ + page.Picture()->key);
        else
            event.Raw("src", "null");
        event.Add("pw", view.PictureWidth())
            .Add("ph", view.PictureHeight())
            .Add("vw", view.ViewportWidth())
            .Add("vh", view.ViewportHeight())
            .Add("dpr", view.DeviceRatio())
            .Add("zoom", static_cast<double>(view.Zoom()))
            .Add("rot", view.Rotation())
            .Add("sx", view.ScrollX())
            .Add("sy", view.ScrollY());
        channel_.Send(event.str());
    }
}

}  // namespace

// Builds the one layout event the element draws its chrome from. It holds the toolbar (0 for
// separators), the context menu popups (0 for separators at both levels), four status panes, the
// background as #rrggbb, the bar heights and three dialogs.
std::string ViewerLayoutJson() {
    std::string toolbar = "[";
    for (int command : viewer::kToolbarButtons) {
        // A size above 1 means something already follows the opening bracket, so a comma is needed
        // first.
        if (toolbar.size() > 1) toolbar += ",";
        toolbar += command == 0
                       ? "0"
                       : JsonObject().Add("id", command).Add("icon", std::string(IconFor(command))).str();
    }
    toolbar += "]";
    std::string menu = "[";
    for (const viewer::text::MenuPopup& popup : viewer::text::kContextMenu) {
        if (menu.size() > 1) menu += ",";
        if (popup.title == nullptr) {
            menu += "0";
            continue;
        }
        std::string items = "[";
        for (const viewer::text::MenuItem& item : popup.items) {
            if (items.size() > 1) items += ",";
            items += item.text == nullptr ? "0"
                                          : JsonObject().Add("text", item.text).Add("id", item.command).str();
        }
        menu += JsonObject().Add("title", popup.title).Raw("items", items + "]").str();
    }
    menu += "]";
    namespace t = viewer::text;
    std::string panes =
        "[" +
        JsonObject()
            .Add("id", viewer::pane::kMessage)
            .Add("width", viewer::layout::kPaneWidths[0])
            .Add("text", t::kVersion)
            .str() +
        "," +
        JsonObject()
            .Add("id", viewer::pane::kPage)
            .Add("width", viewer::layout::kPaneWidths[1])
            .Add("text", t::kPagePaneInitial)
            .str() +
        "," +
        JsonObject()
            .Add("id", viewer::pane::kZoom)
            .Add("width", viewer::layout::kPaneWidths[2])
            .Add("text", "")
            .str() +
        "," + JsonObject().Add("id", viewer::pane::kTime).Add("width", 0).Add("text", "").str() + "]";
    char background[16];
    // %06x writes six lowercase hex digits, zero-padded; for example 0xc0c0c0 becomes #c0c0c0.
    std::snprintf(background, sizeof background, "#%06x", viewer::layout::kBackgroundColour);
    auto dialog = [](int id, const char* caption, std::initializer_list<const char*> lines,
                     const char* label) {
        std::string texts = "[";
        // The prompt lines become a JSON array of escaped strings, with a comma before every line
        // after the first.
        for (const char* line : lines) texts += (texts.size() > 1 ? "," : "") + JsonString(line);
        return JsonObject()
            .Add("id", id)
            .Add("caption", caption)
            .Raw("lines", texts + "]")
            .Add("label", label)
            .Add("ok", t::kButtonOk)
            .Add("cancel", t::kButtonCancel)
            .str();
    };
    std::string dialogs = "[" +
                          dialog(viewer::resource::kServerAddressDialog, t::kServerDialogCaption,
                                 {t::kServerDialogPrompt, t::kServerDialogNote}, t::kServerDialogLabel) +
                          "," + dialog(viewer::resource::kGoToDialog, t::kGoToCaption, {t::kGoToPrompt}, "") +
                          "," +
                          dialog(viewer::resource::kCustomZoomDialog, t::kCustomZoomCaption,
                                 {t::kCustomZoomPrompt}, t::kCustomZoomLabel) +
                          "]";
    return JsonObject()
        .Add("t", "layout")
        .Raw("toolbar", toolbar)
        .Raw("menu", menu)
        .Add("menuTitle", t::kContextMenuTitle)
        .Raw("panes", panes)
        .Add("background", background)
        .Add("toolbarHeight", viewer::layout::kToolbarHeight)
        .Add("statusHeight", viewer::layout::kStatusBarHeight)
        .Raw("dialogs", dialogs)
        .str();
}

// Members are built in declaration order: libraries before store, and store before window, which
// keeps a reference to it. They are destroyed in reverse order, so core goes first, before the
// window, fetch and shell it was given.
struct ViewerInstance::Parts {
    Parts(EventChannel& channel, const InstanceContext& context,
          std::function<std::optional<std::string>(const std::string&)> pickFolder)
        : libraries(viewer::LinkedImageLibraries()),
          store(context.folder, libraries),
          window(channel, store, std::move(pickFolder), "/instances/" + context.token + "/pictures/") {}

    viewer::ImageLibraries libraries;
    PictureStore store;
    WebWindow window;
    viewer::CurlFetch fetch;
    viewer::DesktopShell shell;
    std::unique_ptr<viewer::ViewerWindow> core;
    std::string prefetched;  // the page file prepared ahead last
};

// context_ is the base's copy, already set when Parts is built. The folder picker lambda calls
// back into this instance.
ViewerInstance::ViewerInstance(InstanceContext context)
    : Instance(std::move(context)),
      parts_(std::make_unique<Parts>(channel_, context_,
                                     [this](const std::string& title) { return PickFolder(title); })) {}

// Stop is called here while parts_ still exists.
ViewerInstance::~ViewerInstance() { Stop(); }

void ViewerInstance::Open() {
    // The core uses the same library set as the picture store and the prefetch.
    viewer::ViewerSettings settings = viewer::DefaultViewerSettings(context_.folder);
    settings.libraries = parts_->libraries;
    parts_->core =
        std::make_unique<viewer::ViewerWindow>(parts_->window, parts_->fetch, parts_->shell, settings);
    // The layout event goes out once the core exists.
    channel_.Send(ViewerLayoutJson());
}

void ViewerInstance::Close() {
    // OnDestroy runs before the core is released. A second Close finds no core and does nothing.
    if (parts_->core) {
        parts_->core->OnDestroy();
        parts_->core.reset();
    }
}

bool ViewerInstance::Accepts(const std::string& type) const {
    static const char* const kTypes[] = {"display", "command", "resize",   "down", "move",
                                         "click",   "key",     "dblclick", "wheel"};
    // Only these nine event types are accepted; Handle's final branch assumes one of the cell
    // event types.
    return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

void ViewerInstance::Handle(const std::string& type, const Fields& fields) {
    // Open must have run first, because the core is dereferenced here.
    viewer::ViewerWindow& core = *parts_->core;
    WebWindow& window = parts_->window;
    if (type == "display") {
        // The document's views are sent before the done event, which carries the request's id. The
        // later Flush then finds nothing dirty from this load.
        core.LoadDocument(Field(fields, "text"));
        window.Flush();
        channel_.Send(JsonObject().Add("t", "done").Add("id", IntField(fields, "id")).str());
    } else if (type == "command") {
        core.OnCommand(IntField(fields, "id"));
    } else if (type == "resize") {
        // Sizes are clamped to 0..20000. A ratio outside 0.25..8, or one that does not parse (atof
        // then gives 0), falls back to 1.
        const int width = std::clamp(IntField(fields, "w"), 0, 20000);
        const int height = std::clamp(IntField(fields, "h"), 0, 20000);
        double ratio = std::atof(Field(fields, "dpr").c_str());
        if (!(ratio >= 0.25 && ratio <= 8)) ratio = 1;
        window.SetClient(width, height, ratio);
        core.OnResize(width, height);
    } else if (type == "wheel") {
        const int64_t delta = IntField(fields, "delta");
        // The magnitude is capped at INT32_MAX. A positive delta scrolls up; a negative or zero
        // delta scrolls down.
        const int amount = static_cast<int>(std::min<int64_t>(delta < 0 ? -delta : delta, INT32_MAX));
        core.ScrollCurrentPage(delta > 0 ? viewer::scroll::kUp : viewer::scroll::kDown, amount);
    } else {
        // Mouse and key events go to the cell's connected sink. An unknown cell, or one without a
        // sink, drops the event, and then no flush, publish or prefetch follows.
        WebCell* cell = window.FindCell(IntField(fields, "cell"));
        viewer::ComponentEvents* sink = cell != nullptr ? cell->Sink() : nullptr;
        if (sink == nullptr) return;
        const int index = cell->Index();
        const int button = IntField(fields, "button"), shift = IntField(fields, "shift");
        const int x = IntField(fields, "x"), y = IntField(fields, "y");
        if (type == "down") sink->OnButtonDown(index, button, shift, x, y);
        if (type == "move") sink->OnMouseMove(index, button, shift, x, y);
        if (type == "click") sink->OnClick(index);
        if (type == "dblclick") sink->OnDoubleClick(index);
        if (type == "key") sink->OnKeyDown(index, IntField(fields, "code"), shift);
    }
    // After every handled event the pending views are sent, the configuration is published and the
    // next page is prepared.
    window.Flush();
    PublishConfig();
    Prefetch();
}

void ViewerInstance::Prefetch() {
    // The next page, deciphered into a scratch file and made ready for the
    // browser, so that paging forward shows it at once.
    viewer::ViewerWindow& core = *parts_->core;
    // CurrentPage() is used as the index of the following page in PageList. Index 0 or an index
    // past the end leaves nothing to prepare, as does a missing temp folder.
    const int next = core.CurrentPage();  // the next page's index in the page list
    if (next < 1 || next >= static_cast<int>(core.PageList().size()) || core.TempFolder().empty()) return;
    const std::string pageFile = paths::Join(core.TempFolder(), core.PageList()[static_cast<size_t>(next)]);
    // The same page file is not prepared twice in a row, and preparation needs a decrypt library.
    if (pageFile == parts_->prefetched || !parts_->libraries.decrypt) return;
    // The file is recorded before the work, so a failed preparation is not retried for the same
    // file.
    parts_->prefetched = pageFile;
    std::optional<std::string> scratch = paths::MakeUniqueTempFile(context_.folder, "next-", ".page");
    if (!scratch) return;
    // remove takes charge of the scratch file for the rest of this call.
    paths::TempFile remove(*scratch);
    // A decrypt result of 0 means the scratch file holds the deciphered page; otherwise the page
    // file is prepared as it is.
    const std::string source = parts_->libraries.decrypt(pageFile, *scratch) == 0 ? *scratch : pageFile;
    std::string error;
    // Only a successful preparation is announced. Its src has the same form Flush sends, so the
    // browser can fetch the picture ahead.
    if (auto picture = parts_->store.Prepare(source, error))
        channel_.Send(JsonObject()
                          .Add("t", "prefetch")
                          .Add("src", "/instances/" + context_.token + "/pictures/" + picture->key)
                          .str());
}

Instance::Resource ViewerInstance::Get(const std::string& what, const Fields& fields) {
    Resource resource;
    // Paths that do not start with pictures/ go to the base class; the text after the 9-character
    // prefix is the store key.
    if (what.rfind("pictures/", 0) != 0) return Instance::Get(what, fields);
    std::shared_ptr<const BrowserPicture> picture = parts_->store.Find(what.substr(9));
    // An unknown key returns the resource with its default fields.
    if (!picture) return resource;
    resource.status = 200;
    resource.mime = picture->mime;
    resource.body.assign(picture->bytes.begin(), picture->bytes.end());
    return resource;
}

}  // namespace folio::bridge
