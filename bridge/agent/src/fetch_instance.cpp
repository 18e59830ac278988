/*
 * Runs a page's download batch through DownloadWorker on the instance worker. WebProgress turns
 * each progress call into a JSON event, or into a blocking message box on the element's channel. A
 * download input first makes sure a root is set in the agent's shared config.ini, asking through
 * the picker if not. It then filters the page's list with CheckDownloadList so no item's folder
 * leaves that root, warns about each refused item and hands the rest to the worker. Cancel is
 * taken at once on the input's thread; other inputs are queued and end with PublishConfig.
 */
#include "fetch_instance.hpp"

#include <atomic>

#include "download/config.hpp"
#include "download/download_list.hpp"
#include "download/download_worker.hpp"
#include "download/progress_port.hpp"
#include "download/texts.hpp"
#include "folio/ini.hpp"
#include "folio/paths.hpp"
#include "json_writer.hpp"
#include "viewer/desktop_ports.hpp"
#include "viewer/messages.hpp"

namespace folio::bridge {
namespace {

namespace viewer = folio::viewer;
namespace download = folio::download;

// These two texts wrap a refused item in one warning box; kListRefused is shown when no list can
// be rebuilt at all.
constexpr const char* kRefusedItemBefore = "下载列表项[";
constexpr const char* kRefusedItemAfter =
    "]的文件夹名称不合法（不能为空、\".\"、\"..\"或绝对路径），此项不予下载!";
constexpr const char* kListRefused = "下载列表格式不正确，未下载任何影像!";
constexpr const char* kPickRootTitle = "请选择下载目录：";

// A folder part of an item as the page wrote it: "~~" and "\" separate parts.
std::vector<std::string> ItemParts(const std::string& item) {
    // Starts with one empty part so text before any separator has a place: "a\b\12" gives "a",
    // "b", "12", and a trailing "\" leaves a last empty part.
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < item.size(); ++i) {
        if (item.compare(i, download::kFolderSeparator.size(), download::kFolderSeparator) == 0) {
            parts.emplace_back();
            // Skips the rest of the separator; the loop's ++i covers its first character.
            i += download::kFolderSeparator.size() - 1;
        } else if (item[i] == '\\') {
            parts.emplace_back();
        } else {
            parts.back() += item[i];
        }
    }
    return parts;
}

bool ItemStaysBelowRoot(const std::string& item) {
    std::vector<std::string> parts = ItemParts(item);
    // ItemParts always returns at least one part, so pop_back has something to remove, and an
    // empty item passes.
    parts.pop_back();  // the image number
    for (const std::string& part : parts)
        if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos) return false;
    return true;
}

const char* IconName(viewer::Icon icon) {
    // Any other icon value is sent as "none".
    return icon == viewer::Icon::Information ? "information"
           : icon == viewer::Icon::Warning   ? "warning"
                                             : "none";
}

// The progress dialog drawn by the element.
class WebProgress : public download::ProgressPort {
  public:
    // The worker's calls become channel events; message boxes block the worker thread until the
    // page answers or the channel closes.
    explicit WebProgress(EventChannel& channel) : channel_(channel) {}

    void ShowMessage(const viewer::MessageBoxRequest& request) override {
        AskMessageBox(channel_, request.text, request.caption, IconName(request.icon), "ok");
    }
    bool AskYesNo(const std::string& text, const std::string& caption) override {
        return AskMessageBox(channel_, text, caption, "warning", "yesno");
    }
    int ProgressPosition() override { return position_; }
    void SetProgressPosition(int position) override {
        position_ = position;
        channel_.Send(JsonObject().Add("t", "progress").Add("value", position).str());
    }
    void SetText(int controlId, const std::string& text) override {
        channel_.Send(JsonObject().Add("t", "text").Add("id", controlId).Add("text", text).str());
    }
    void SetDownloadPath(const std::string& path) override {
        std::lock_guard hold(mutex_);
        downloadPath_ = path;
    }
    // Nothing to pump here: page events reach the worker only as channel answers and queued
    // inputs.
    void ProcessPendingEvents() override {}
    bool ContinueFlag() override { return continue_; }
    void ShowFinished() override { channel_.Send(JsonObject().Add("t", "finished").str()); }
    void CloseHost() override { channel_.Send(JsonObject().Add("t", "closeHost").str()); }
    void SetWaitCursor(bool on) override {
        channel_.Send(JsonObject().Add("t", "cursor").Add("wait", on).str());
    }

    void Cancel() { continue_ = false; }
    std::string DownloadPath() {
        std::lock_guard hold(mutex_);
        return downloadPath_;
    }

  private:
    EventChannel& channel_;
    // These are atomic because Cancel arrives through HandleNow on the input's thread while the
    // batch reads them on the worker.
    std::atomic<int> position_{0};
    std::atomic<bool> continue_{true};
    std::mutex mutex_;
    std::string downloadPath_;
};

}  // namespace

// If nothing is refused, the page's text goes through untouched. Otherwise the list is rebuilt
// from the kept items, each followed by kItemSeparator, and parsed again to prove it splits the
// same way.
CheckedList CheckDownloadList(const std::string& text) {
    CheckedList checked;
    std::vector<std::string> items;
    download::AppendDownloadItems(text, items);
    std::vector<std::string> kept;
    for (const std::string& item : items) (ItemStaysBelowRoot(item) ? kept : checked.refused).push_back(item);
    if (checked.refused.empty()) {
        checked.text = text;
        return checked;
    }
    for (const std::string& item : kept) checked.text += item + std::string(download::kItemSeparator);
    // The list must read back as the items kept (a first item of fewer than
    // four characters would run into the next one).
    std::vector<std::string> again;
    download::AppendDownloadItems(checked.text, again);
    // When the rebuilt text parses differently nothing is downloaded, and whollyRefused makes
    // Download warn.
    if (again != kept) {
        checked.text.clear();
        // Only the list's closing item left (it is never downloaded): nothing is lost.
        checked.whollyRefused = kept.size() > 1;
    }
    return checked;
}

std::string FetchLayoutJson() {
    namespace c = download::control;
    namespace t = download::text;
    // Each label becomes {"id":…,"text":…}; the array is joined by hand and inserted with Raw so
    // it stays JSON, not a quoted string.
    auto label = [](int id, const char* text) { return JsonObject().Add("id", id).Add("text", text).str(); };
    const std::string labels = "[" + label(c::kStateLabel, t::kStateLabelInitial) + "," +
                               label(c::kCurrentFileLabel, t::kCurrentFileInitial) + "," +
                               label(c::kPathLabel, t::kPathLabelInitial) + "," +
                               label(c::kTotalsLabel, t::kTotalsInitial) + "," +
                               label(c::kFinishedText, t::kFinishedTextInitial) + "]";
    return JsonObject()
        .Add("t", "layout")
        .Raw("labels", labels)
        .Add("openFolder", t::kOpenFolder)
        .Add("cancel", t::kCancel)
        .Add("close", t::kClose)
        .Add("stateFinished", t::kStateFinished)
        .Add("pathPrefix", t::kPathLabelPrefix)
        .str();
}

struct FetchInstance::Parts {
    // channel_ belongs to the Instance base, which is built before parts_, so WebProgress can keep
    // a reference to it.
    explicit Parts(EventChannel& channel) : libraries(viewer::LinkedImageLibraries()), progress(channel) {}
    viewer::ImageLibraries libraries;
    WebProgress progress;
    viewer::CurlFetch fetch;
    viewer::DesktopShell shell;
    std::unique_ptr<download::DownloadWorker> worker;
};

FetchInstance::FetchInstance(InstanceContext context)
    : Instance(std::move(context)), parts_(std::make_unique<Parts>(channel_)) {}

// Stop must run here, before parts_ is destroyed: the worker's Handle and Close use parts_, and by
// the base destructor the derived overrides are gone. The later Stop from ~Instance returns at
// once.
FetchInstance::~FetchInstance() { Stop(); }

namespace {
std::string SharedConfig(const InstanceContext& context) {
    // Uses the agent-wide file, not the instance's link to it, so every instance reads and writes
    // the root in one place.
    return paths::Join(context.agentHome, "config.ini");
}
}  // namespace

void FetchInstance::Open() {
    // Runs on the worker thread as the first step of Run, so the worker exists before any queued
    // input is handled.
    viewer::ViewerSettings settings = viewer::DefaultViewerSettings(context_.folder);
    settings.libraries = parts_->libraries;
    parts_->worker = std::make_unique<download::DownloadWorker>(parts_->progress, parts_->fetch, settings);
    // The layout goes first so the element has its labels before progress and root events arrive.
    channel_.Send(FetchLayoutJson());
    // The dialog once shown: the bar stands at 50.
    parts_->progress.SetProgressPosition(50);
    SendRoot();
}

// The worker is released on the worker thread itself, after the last input.
void FetchInstance::Close() { parts_->worker.reset(); }

bool FetchInstance::Accepts(const std::string& type) const {
    return type == "download" || type == "openFolder" || type == "pickRoot";
}

std::optional<int> FetchInstance::HandleNow(const std::string& type, const Fields& fields) {
    // Handled on the input's thread because the worker is busy inside DownloadImage; a queued
    // cancel would only be seen after the batch ended.
    if (type == "cancel") {
        // Seen by the batch between documents; the host is asked to close.
        parts_->progress.Cancel();
        parts_->progress.CloseHost();
        return 200;
    }
    return Instance::HandleNow(type, fields);
}

void FetchInstance::Handle(const std::string& type, const Fields& fields) {
    if (type == "download") {
        Download(Field(fields, "text"));
        // The page's id comes back in "done" once the whole batch and its boxes are over; a
        // missing or unreadable id is sent as 0.
        channel_.Send(JsonObject().Add("t", "done").Add("id", IntField(fields, "id")).str());
    } else if (type == "openFolder") {
        parts_->shell.Open(parts_->progress.DownloadPath());
        parts_->progress.CloseHost();
    } else if (type == "pickRoot") {
        PickRoot();
        channel_.Send(JsonObject().Add("t", "done").Add("id", IntField(fields, "id")).str());
    }
    // Runs after every queued input, so a setting the core wrote to the instance's config.ini
    // reaches the shared one.
    PublishConfig();
}

void FetchInstance::Download(const std::string& text) {
    // Downloads go below a root the user picked: ask once when none is set.
    if (ini::GetProfileString("ConfigInfo", "ImagePath", "", SharedConfig(context_)).empty() && !PickRoot())
        return;
    CheckedList checked = CheckDownloadList(text);
    for (const std::string& item : checked.refused)
        AskMessageBox(channel_, kRefusedItemBefore + item + kRefusedItemAfter, viewer::text::kCaptionWarning,
                      "warning", "ok");
    if (checked.whollyRefused) {
        AskMessageBox(channel_, kListRefused, viewer::text::kCaptionWarning, "warning", "ok");
        return;
    }
    parts_->worker->DownloadImage(checked.text);
}

bool FetchInstance::PickRoot() {
    std::optional<std::string> folder = PickFolder(kPickRootTitle);
    if (!folder) return false;
    // "ImagePath" is a plain prefix: it ends with "/".
    download::WriteImageRoot(SharedConfig(context_), *folder + "/");
    SendRoot();
    return true;
}

void FetchInstance::SendRoot() {
    // Read back from the file rather than echoing the pick, so the page shows the value stored
    // there.
    channel_.Send(
        JsonObject().Add("t", "root").Add("value", download::ReadImageRoot(SharedConfig(context_))).str());
}

}  // namespace folio::bridge
