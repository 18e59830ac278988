/*
 * Base of every element's instance. Callers hand inputs to Input, which takes answers and picker
 * requests at once through HandleNow and queues other accepted inputs. One worker thread runs
 * Open, then each queued Handle in arrival order, then Close. Stop closes the channel first so a
 * worker waiting in Ask wakes, then joins it and deletes the instance folder. That folder links to
 * the agent's config.ini and orvane.jpg; PublishConfig copies core-written settings back and
 * restores the link.
 */
#include "instance.hpp"

#include <filesystem>
#include <system_error>

#include "folio/ini.hpp"
#include "json_writer.hpp"

namespace folio::bridge {
namespace {

// Inputs waiting for the worker beyond this are refused: a page cannot make
// the agent hold an endless queue.
constexpr size_t kMaxWaitingInputs = 512;

}  // namespace

Instance::Instance(InstanceContext context) : context_(std::move(context)) {}

Instance::~Instance() { Stop(); }

void Instance::Start() {
    LinkModuleFiles();
    // LinkModuleFiles runs before the thread starts, so Open already finds the module files.
    worker_ = std::thread([this] { Run(); });
}

void Instance::Stop() {
    {
        std::lock_guard hold(mutex_);
        // A second Stop after the worker was joined, such as the base destructor's after a derived
        // one, returns here.
        if (stopping_ && !worker_.joinable()) return;
        stopping_ = true;
    }
    // Closing the channel first ends any Ask the worker is blocked in; otherwise join would wait
    // for a page that may never answer.
    channel_.Close();
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    std::error_code ec;
    if (!context_.folder.empty()) std::filesystem::remove_all(context_.folder, ec);
}

void Instance::Run() {
    Open();
    for (;;) {
        std::pair<std::string, Fields> input;
        {
            std::unique_lock hold(mutex_);
            wake_.wait(hold, [&] { return stopping_ || !inputs_.empty(); });
            // Inputs still queued at stop are dropped.
            if (stopping_) break;
            input = std::move(inputs_.front());
            inputs_.pop_front();
        }
        Handle(input.first, input.second);
    }
    Close();
}

int Instance::Input(const Fields& fields) {
    // Touched even for inputs that are then refused.
    Touch();
    const std::string type = Field(fields, "t");
    // Answers must bypass the queue, because the worker that would take them is the one blocked
    // waiting for them.
    if (std::optional<int> status = HandleNow(type, fields)) return *status;
    if (!Accepts(type)) return 400;
    {
        std::lock_guard hold(mutex_);
        // 410 once Stop has begun.
        if (stopping_) return 410;
        if (inputs_.size() >= kMaxWaitingInputs) return 429;
        inputs_.emplace_back(type, fields);
    }
    wake_.notify_all();
    return 200;
}

std::optional<int> Instance::HandleNow(const std::string& type, const Fields& fields) {
    if (type == "mkdir") {
        // Only while the folder picker is open.
        const int req = IntField(fields, "req");
        // pickRequest_ is nonzero only while PickFolder waits, so mkdir and folder listing work
        // only during a pick and only for its request number.
        if (req == 0 || req != pickRequest_ || context_.homeFolders == nullptr) return 409;
        return context_.homeFolders->Make(Field(fields, "path"), Field(fields, "name")) ? 200 : 400;
    }
    if (type != "answer") return std::nullopt;
    PageAnswer answer;
    // Only "1" counts as OK.
    answer.ok = Field(fields, "ok") == "1";
    answer.text = Field(fields, "text");
    answer.folder = Field(fields, "folder");
    return channel_.Answer(IntField(fields, "req"), std::move(answer)) ? 200 : 409;
}

void Instance::LinkModuleFiles() {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(context_.folder, ec);
    // create_symlink fails when the link already exists; the error is ignored.
    for (const char* name : {"config.ini", "orvane.jpg"})
        fs::create_symlink(fs::path(context_.agentHome) / name, fs::path(context_.folder) / name, ec);
}

void Instance::PublishConfig() {
    namespace fs = std::filesystem;
    const fs::path own = fs::path(context_.folder) / "config.ini";
    std::error_code ec;
    // symlink_status does not follow the link, so this is true only when the core replaced the
    // link with a file of its own.
    if (!fs::is_regular_file(fs::symlink_status(own, ec))) return;
    const std::string shared = (fs::path(context_.agentHome) / "config.ini").string();
    static const char* const kCoreKeys[] = {"UrlLink", "ImagePath"};
    for (const char* key : kCoreKeys) {
        // The default marks a key missing from the instance's file, so absent keys are not copied
        // as empty values, and only changed values are written.
        const std::string value = ini::GetProfileString("ConfigInfo", key, "\x01", own.string());
        if (value != "\x01" && value != ini::GetProfileString("ConfigInfo", key, "", shared))
            ini::WriteProfileString("ConfigInfo", key, value, shared);
    }
    // Other keys in the written file are lost when it is replaced by the link again.
    fs::remove(own, ec);
    fs::create_symlink(shared, own, ec);
}

std::optional<std::string> Instance::PickFolder(const std::string& title) {
    if (context_.homeFolders == nullptr) return std::nullopt;
    std::optional<PageAnswer> answer = channel_.Ask([&](int req) {
        // Set inside build, which runs before the pick event is queued, so a page that reacts at
        // once already matches.
        pickRequest_ = req;
        return JsonObject().Add("t", "pick").Add("req", req).Add("title", title).str();
    });
    pickRequest_ = 0;
    if (!answer || !answer->ok) return std::nullopt;
    // The page's folder is checked again, and a bad one reads as cancel.
    return context_.homeFolders->Resolve(answer->folder);
}

Instance::Resource Instance::Get(const std::string& what, const Fields& fields) {
    Resource resource;
    if (what != "folders") return resource;
    const int req = IntField(fields, "req");
    if (req == 0 || req != pickRequest_ || context_.homeFolders == nullptr) {
        resource.status = 409;
        return resource;
    }
    const std::string relative = Field(fields, "path");
    auto names = context_.homeFolders->List(relative);
    if (!names) {
        resource.status = 400;
        return resource;
    }
    std::string list = "[";
    // The comma goes before every name but the first, since list holds only "[" until then;
    // JsonString escapes each name.
    for (const std::string& name : *names) list += (list.size() > 1 ? "," : "") + JsonString(name);
    resource.status = 200;
    resource.mime = "application/json";
    resource.body = JsonObject().Add("path", relative).Raw("folders", list + "]").str();
    return resource;
}

std::string Instance::Field(const Fields& fields, const std::string& key) {
    // With duplicate keys one of them is used; a missing key gives "".
    auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
}

int Instance::IntField(const Fields& fields, const std::string& key, int fallback) {
    const std::string text = Field(fields, key);
    // Eleven characters fit "-2147483648"; longer text is refused before parsing.
    if (text.empty() || text.size() > 11) return fallback;
    size_t used = 0;
    try {
        long value = std::stol(text, &used);
        // Trailing text such as "12a" leaves used short and gives the fallback; stol throws for
        // text that is no number or does not fit a long.
        if (used != text.size() || value < INT32_MIN || value > INT32_MAX) return fallback;
        return static_cast<int>(value);
    } catch (...) {
        return fallback;
    }
}

}  // namespace folio::bridge
