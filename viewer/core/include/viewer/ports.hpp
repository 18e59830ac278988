// The viewer logic meets the outside world only through these ports: the
// window (panes, message boxes, dialogs, painting, cells), the page display
// component of each cell, the fetch port and the shell port. The Qt layer
// implements them; tests drive the logic with scripted fakes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace folio::viewer {

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

struct Point {
    int32_t x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    int32_t width = 0, height = 0;
};

// A value passed to or read from the page display component. Empty stands for
// an omitted optional argument.
using Variant = std::variant<std::monostate, bool, int16_t, int32_t, float, std::string>;

// The outcome of a dispatch call: a value, or an error with the component's
// description (which may be empty).
struct DispatchResult {
    bool ok = true;
    Variant value;
    std::string errorDescription;

    static DispatchResult Value() { return DispatchResult{}; }
    static DispatchResult Value(Variant v) {
        DispatchResult r;
        r.value = std::move(v);
        return r;
    }
    static DispatchResult Error(std::string description) {
        DispatchResult r;
        r.ok = false;
        r.errorDescription = std::move(description);
        return r;
    }
};

// The page display component's dispatch interface: put, get and call by id.
class PageComponent {
  public:
    virtual ~PageComponent() = default;
    virtual DispatchResult Put(int dispid, const Variant& value) = 0;
    virtual DispatchResult Get(int dispid) = 0;
    virtual DispatchResult Call(int dispid, const std::vector<Variant>& arguments) = 0;
};

// The events a component raises, with the index of the cell that raised them.
class ComponentEvents {
  public:
    virtual ~ComponentEvents() = default;
    virtual void OnButtonDown(int cell, int button, int shift, int x, int y) = 0;
    virtual void OnMouseMove(int cell, int button, int shift, int x, int y) = 0;
    virtual void OnClick(int cell) = 0;
    virtual void OnKeyDown(int cell, int keyCode, int shift) = 0;
    virtual void OnDoubleClick(int cell) = 0;
};

// A host window inside the viewer's image area holding one component.
// Destroying it disconnects the events, releases the component and destroys
// the window.
class CellHost {
  public:
    virtual ~CellHost() = default;
    virtual PageComponent& Component() = 0;
    // Connects the component's default event interface; false leaves the cell without events.
    virtual bool ConnectEvents(ComponentEvents& sink, int cell) = 0;
    virtual void DisconnectEvents() = 0;
    virtual void Place(const Rect& rect) = 0;  // move there and show
    virtual void Hide() = 0;
    virtual void Focus() = 0;
    virtual Point ToScreen(Point client) = 0;
};

enum class Owner { Viewer, Dialog, None };
// On the original platform the exclamation and the warning icon are one icon.
enum class Icon { None, Information, Warning };
enum class Buttons { Ok, OkCancel };
enum class Answer { Ok, Cancel };
enum class Fill { Background, Black };

struct MessageBoxRequest {
    Owner owner = Owner::Viewer;
    std::string text;
    std::string caption;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
};

class WindowPort {
  public:
    virtual ~WindowPort() = default;
    virtual void SetPaneText(int paneId, const std::string& text) = 0;
    virtual Answer ShowMessage(const MessageBoxRequest& request) = 0;

    // Dialog 292 showing `shown`. On OK, `confirm` is asked with the field's text
    // while the dialog is open; the dialog then closes and returns what confirm
    // produced. Cancel returns nullopt.
    virtual std::optional<std::string> AskServerAddress(
        const std::string& shown, const std::function<std::string(const std::string&)>& confirm) = 0;
    // Dialog 294 with "1" in its field; the field's text on OK, nullopt on Cancel.
    virtual std::optional<std::string> AskPageNumber() = 0;
    // Dialog 208 with "100" in its field. On OK `accept` is asked with the text;
    // false keeps the dialog open (focus back to the field). nullopt on Cancel.
    virtual std::optional<std::string> AskCustomZoom(
        const std::function<bool(const std::string&)>& accept) = 0;
    // The folder picker; nullopt on cancel or a choice without a file-system path.
    virtual std::optional<std::string> PickFolder(const std::string& title) = 0;

    virtual void SetWaitCursor(bool on) = 0;
    virtual void FillRect(const Rect& rect, Fill fill) = 0;
    virtual void ShowContextMenu(Point screen) = 0;
    virtual void FocusViewer() = 0;
    virtual Size ClientSize() = 0;
    // A host window with a new component in it; null when the component cannot be created.
    virtual std::unique_ptr<CellHost> CreateCellHost(const Rect& rect) = 0;
};

// Downloads a URL; the path of the local file holding the body, or "" on failure.
class FetchPort {
  public:
    virtual ~FetchPort() = default;
    virtual std::string DownloadToCache(const std::string& url) = 0;
};

// Hands files to the desktop: print in the background, open with the default application.
class ShellPort {
  public:
    virtual ~ShellPort() = default;
    virtual void Print(const std::string& path) = 0;
    virtual void Open(const std::string& path) = 0;
};

}  // namespace folio::viewer
