// One element on a page: its session token, the origin of the page that made
// it, its own folder (temp files, scratch files) and one worker thread that
// runs every call into the core in order. A core call that waits for the page
// (a dialog) blocks this worker only.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "event_channel.hpp"
#include "home_folders.hpp"

namespace folio::bridge {

struct InstanceContext {
    std::string token;
    std::string origin;
    std::string agentHome;  // config.ini and orvane.jpg of the agent
    std::string folder;     // this instance's own module folder, removed at the end
    const HomeFolders* homeFolders = nullptr;
};

class Instance {
  public:
    explicit Instance(InstanceContext context);
    virtual ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Starts the worker: Open() runs first on it.
    void Start();
    // Closes the channel (open questions return unanswered), lets the worker
    // finish its current task, runs Close() on it and removes the folder.
    void Stop();

    // One input from the page. Returns an HTTP status: 200 taken, 400 bad
    // input, 409 no such question, 429 too many inputs waiting.
    int Input(const Fields& fields);
    // A GET of the instance's own resources below its URL; false when unknown.
    struct Resource {
        int status = 404;
        std::string body;
        std::string mime;
    };
    virtual Resource Get(const std::string& what, const Fields& fields);

    EventChannel& Channel() { return channel_; }
    const InstanceContext& Context() const { return context_; }

    // Idle bookkeeping: the last request, and the event streams attached.
    void Touch() { lastUse_ = Now(); }
    void StreamAttached() { ++streams_; }
    void StreamDetached() {
        --streams_;
        Touch();
    }
    bool IdleFor(std::chrono::seconds limit) const {
        return streams_ == 0 && Now() - lastUse_ > std::chrono::steady_clock::duration(limit).count();
    }

  protected:
    // On the worker: set up, take down, and one page input.
    virtual void Open() = 0;
    virtual void Close() = 0;
    // Returns false for an input it does not know (400).
    virtual bool Accepts(const std::string& type) const = 0;
    virtual void Handle(const std::string& type, const Fields& fields) = 0;
    // Inputs taken at once on the caller's thread, not queued: answers the
    // worker may be waiting for. A status, or nullopt to queue the input.
    virtual std::optional<int> HandleNow(const std::string& type, const Fields& fields);

    // The instance folder is the core's module folder: temp/ and print/ are
    // its own, config.ini and orvane.jpg link to the agent's. A setting the
    // core wrote (the file then replaces the link) is carried over to the
    // agent's config.ini and the link made again.
    void LinkModuleFiles();
    void PublishConfig();

    // The agent's folder picker on the page: a folder below the user's home
    // folder, absolute; nullopt on cancel or a folder that is no good.
    std::optional<std::string> PickFolder(const std::string& title);

    static std::string Field(const Fields& fields, const std::string& key);
    static int IntField(const Fields& fields, const std::string& key, int fallback = 0);

    InstanceContext context_;
    EventChannel channel_;

  private:
    static std::chrono::steady_clock::rep Now() {
        return std::chrono::steady_clock::now().time_since_epoch().count();
    }
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<std::string, Fields>> inputs_;
    bool stopping_ = false;
    std::thread worker_;
    std::atomic<int> streams_{0};
    std::atomic<int> pickRequest_{0};  // the picker's question while it is open
    std::atomic<std::chrono::steady_clock::rep> lastUse_{Now()};
};

}  // namespace folio::bridge
