/*
 * Serves the elements' script and assets and the per-page instances over HTTP on 127.0.0.1. A
 * pre-routing guard checks Host, then Origin, and answers CORS preflights before any route runs.
 * State owns the settings file, the token-keyed instance map guarded by one mutex, and a reaper
 * thread that stops idle instances. Handlers look instances up by token and origin and keep them
 * alive through a shared_ptr while they work. Calls go in order: the constructor registers routes,
 * Bind clears leftover instance folders and binds, Listen starts the reaper and blocks, and Stop
 * ends streams so the server can return.
 */
#include "agent_server.hpp"

#include <sys/random.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include <httplib.h>

#include "agent_settings.hpp"
#include "fetch_instance.hpp"
#include "folio/paths.hpp"
#include "home_folders.hpp"
#include "json_writer.hpp"
#include "request_guard.hpp"
#include "viewer_instance.hpp"
#include "web_assets.hpp"

namespace folio::bridge {
namespace {

constexpr size_t kMaxRequestBytes = 64 * 1024;  // every input fits easily
constexpr size_t kMaxInstances = 64;            // all origins together
constexpr int kServerThreads = 96;              // one per open event stream, and the rest
constexpr auto kKeepAlivePause = std::chrono::seconds(15);
// One capture group, read back as request.matches[1]; it accepts exactly the 32 lowercase hex
// digits NewToken makes.
constexpr const char* kTokenPattern = "([0-9a-f]{32})";

Fields FieldsOf(const httplib::Request& request) {
    Fields fields;
    for (const auto& [key, value] : request.params) fields.emplace(key, value);
    return fields;
}

// Returns void, so handlers can end with `return Refuse(...)` in one statement.
void Refuse(httplib::Response& response, int status, const char* reason) {
    response.status = status;
    response.set_content(reason, "text/plain; charset=utf-8");
}

}  // namespace

// Gathers 16 random bytes, retrying after any short or failed getrandom call and advancing only by
// the bytes actually returned; each byte then becomes two hex digits, so the token is 32
// characters.
std::string NewToken() {
    unsigned char bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0) continue;
        got += static_cast<size_t>(n);
    }
    std::string token;
    char hex[3];
    for (unsigned char b : bytes) {
        // hex holds two digits and the terminator; "%02x" keeps a byte such as 0x0a as "0a", not
        // "a".
        std::snprintf(hex, sizeof hex, "%02x", b);
        token += hex;
    }
    return token;
}

struct AgentServer::State {
    explicit State(AgentOptions o)
        : options(std::move(o)),
          settings(paths::Join(options.home, "config.ini")),
          homeFolders(options.userHome) {}

    AgentOptions options;
    AgentSettingsFile settings;
    HomeFolders homeFolders;
    httplib::Server server;
    // -1 until Bind succeeds; the Host check compares against this port.
    int port = -1;

    std::mutex mutex;
    // shared_ptr so a handler or open event stream still holding an instance keeps it usable after
    // Release or the reaper removes it from the map.
    std::map<std::string, std::shared_ptr<Instance>> instances;
    std::condition_variable reaperWake;
    bool stopping = false;
    std::thread reaper;

    // A token from another origin finds nothing, exactly as an unknown token does, so both get
    // 404. Touch restarts the idle clock on each successful lookup.
    std::shared_ptr<Instance> Find(const std::string& token, const std::string& origin) {
        std::lock_guard hold(mutex);
        auto it = instances.find(token);
        if (it == instances.end() || it->second->Context().origin != origin) return nullptr;
        it->second->Touch();
        return it->second;
    }

    // The entry is removed under the lock but stopped after it is released, so a slow Stop does
    // not hold up other requests; an unknown token does nothing.
    void Release(const std::string& token) {
        std::shared_ptr<Instance> instance;
        {
            std::lock_guard hold(mutex);
            auto it = instances.find(token);
            if (it == instances.end()) return;
            instance = std::move(it->second);
            instances.erase(it);
        }
        instance->Stop();
    }

    // Wakes every second or on notify, and rereads idleSeconds on each pass so an edited
    // config.ini takes effect without a restart. Idle instances are taken out of the map under the
    // lock and stopped with it released.
    void ReapIdle() {
        std::unique_lock hold(mutex);
        while (!stopping) {
            reaperWake.wait_for(hold, std::chrono::seconds(1));
            const auto limit = std::chrono::seconds(settings.Current().idleSeconds);
            std::vector<std::shared_ptr<Instance>> idle;
            for (auto it = instances.begin(); it != instances.end();) {
                if (it->second->IdleFor(limit)) {
                    idle.push_back(std::move(it->second));
                    it = instances.erase(it);
                } else {
                    ++it;
                }
            }
            hold.unlock();
            for (auto& instance : idle) instance->Stop();
            idle.clear();
            // Relocked before the loop tests stopping, which Stop sets under the same mutex.
            hold.lock();
        }
    }

    void Routes();
    void Create(const httplib::Request& request, httplib::Response& response);
    void Events(const httplib::Request& request, httplib::Response& response);
};

void AgentServer::State::Routes() {
    server.set_payload_max_length(kMaxRequestBytes);
    // Each open event stream keeps one pool thread busy in its content provider, so the pool must
    // outnumber the streams or other requests would wait.
    server.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };

    // The guard before any handler: Host, then Origin; CORS for allowed origins only.
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        // Runs before everything else, including asset requests and preflights.
        if (!HostAllowed(request.get_header_value("Host"), port)) {
            Refuse(response, 403, "host not allowed");
            return httplib::Server::HandlerResponse::Handled;
        }
        // Requests without Origin pass this guard; Create refuses them, and Find compares the
        // empty origin against the instance's own.
        if (request.has_header("Origin")) {
            const std::string origin = request.get_header_value("Origin");
            if (!OriginAllowed(origin, settings.Current().allowedOrigins)) {
                Refuse(response, 403, "origin not allowed");
                return httplib::Server::HandlerResponse::Handled;
            }
            // The exact origin is echoed back, not a wildcard, and Vary keeps caches from serving
            // one origin's answer to another.
            response.set_header("Access-Control-Allow-Origin", origin);
            response.set_header("Vary", "Origin");
            // A preflight is answered here with 204 and never reaches a route.
            if (request.method == "OPTIONS") {
                response.set_header("Access-Control-Allow-Methods", "GET, POST");
                response.set_header("Access-Control-Allow-Headers", "Content-Type");
                response.set_header("Access-Control-Allow-Private-Network", "true");
                response.set_header("Access-Control-Max-Age", "600");
                response.status = 204;
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    server.Get(R"(/(folio\.js|assets/[A-Za-z0-9._/-]+))",
               [](const httplib::Request& request, httplib::Response& response) {
                   // Any path the route's pattern allows but FindWebAsset does not know gets 404.
                   const WebAsset* asset = FindWebAsset(request.path);
                   if (asset == nullptr) return Refuse(response, 404, "not found");
                   response.set_header("Cache-Control", "no-cache");
                   response.set_content(std::string(asset->bytes), std::string(asset->mime).c_str());
               });

    server.Post("/instances", [this](const httplib::Request& request, httplib::Response& response) {
        Create(request, response);
    });

    server.Get(
        std::string("/instances/") + kTokenPattern + "/events",
        [this](const httplib::Request& request, httplib::Response& response) { Events(request, response); });

    server.Post(std::string("/instances/") + kTokenPattern + "/input",
                [this](const httplib::Request& request, httplib::Response& response) {
                    const std::string token = request.matches[1];
                    std::shared_ptr<Instance> instance = Find(token, request.get_header_value("Origin"));
                    if (!instance) return Refuse(response, 404, "no such instance");
                    // t=close ends the instance; the pointer held here keeps it alive until this
                    // handler returns.
                    if (request.get_param_value("t") == "close") {
                        Release(token);
                        return response.set_content("{}", "application/json");
                    }
                    // Any other input is passed on, and the instance's own return value becomes
                    // the HTTP status.
                    response.status = instance->Input(FieldsOf(request));
                    response.set_content("{}", "application/json");
                });

    server.Get(std::string("/instances/") + kTokenPattern + "/(pictures/[0-9a-f]+|folders)",
               [this](const httplib::Request& request, httplib::Response& response) {
                   std::shared_ptr<Instance> instance =
                       Find(request.matches[1], request.get_header_value("Origin"));
                   if (!instance) return Refuse(response, 404, "no such instance");
                   // matches[2] is either "pictures/KEY" or "folders"; the instance decides what
                   // to return.
                   Instance::Resource resource = instance->Get(request.matches[2], FieldsOf(request));
                   response.status = resource.status;
                   // A failed lookup keeps its status and sends no body.
                   if (resource.status != 200) return;
                   // Pictures may be cached privately for an hour; anything else, such as a folder
                   // listing, is never stored.
                   if (resource.mime.rfind("image/", 0) == 0)
                       response.set_header("Cache-Control", "private, max-age=3600, immutable");
                   else
                       response.set_header("Cache-Control", "no-store");
                   response.set_content(std::move(resource.body), resource.mime.c_str());
               });
}

// Checks the kind, enforces the limits, registers a fresh instance under a new token, starts it,
// and returns the token as JSON.
void AgentServer::State::Create(const httplib::Request& request, httplib::Response& response) {
    // Only a page may make an instance, and only an allowed one (checked before routing).
    const std::string origin = request.get_header_value("Origin");
    // Allowed origins were already checked before routing; here the header must simply be present.
    if (origin.empty()) return Refuse(response, 403, "origin required");
    const std::string kind = request.get_param_value("kind");
    if (kind != "viewer" && kind != "fetch") return Refuse(response, 400, "unknown kind");

    InstanceContext context;
    context.origin = origin;
    context.agentHome = options.home;
    context.homeFolders = &homeFolders;
    std::shared_ptr<Instance> instance;
    {
        std::lock_guard hold(mutex);
        const AgentSettings current = settings.Current();
        // Example: with maxInstancesPerOrigin 8, an origin holding 8 live instances gets 429 on
        // the 9th, as does any origin once 64 exist in all.
        int ofOrigin = 0;
        for (const auto& [token, live] : instances) ofOrigin += live->Context().origin == origin ? 1 : 0;
        if (ofOrigin >= current.maxInstancesPerOrigin || instances.size() >= kMaxInstances)
            return Refuse(response, 429, "too many instances");
        // Drawn again on the unlikely chance the token is already in use.
        do {
            context.token = NewToken();
        } while (instances.count(context.token) != 0);
        context.folder = paths::Join(paths::Join(options.home, "instances"), context.token);
        if (kind == "viewer")
            instance = std::make_shared<ViewerInstance>(context);
        else
            instance = std::make_shared<FetchInstance>(context);
        // Registered under the lock before Start, so the limit counts it at once; Start runs
        // outside the lock.
        instances.emplace(context.token, instance);
    }
    instance->Start();
    response.set_content(JsonObject().Add("token", context.token).str(), "application/json");
}

// Opens a channel stream and sends it as server-sent events, one response chunk per call of the
// provider.
void AgentServer::State::Events(const httplib::Request& request, httplib::Response& response) {
    std::shared_ptr<Instance> instance = Find(request.matches[1], request.get_header_value("Origin"));
    if (!instance) return Refuse(response, 404, "no such instance");
    const int stream = instance->Channel().OpenStream();
    instance->StreamAttached();
    response.set_header("Cache-Control", "no-store");
    response.set_chunked_content_provider(
        "text/event-stream",
        [instance, stream](size_t offset, httplib::DataSink& sink) {
            // A first line at once, so the stream is known to be open before any event.
            if (offset == 0) {
                static constexpr std::string_view kOpened = ": open\n\n";
                return sink.write(kOpened.data(), kOpened.size());
            }
            // Waits up to 15 seconds: nullopt means the channel was closed and ends the response;
            // an empty list becomes a comment line that keeps the connection open.
            std::optional<std::vector<std::string>> events =
                instance->Channel().Wait(stream, kKeepAlivePause);
            if (!events) {
                sink.done();
                return true;
            }
            std::string text = events->empty() ? std::string(": still here\n\n") : std::string();
            for (const std::string& event : *events) text += "data: " + event + "\n\n";
            return sink.write(text.data(), text.size());
        },
        [instance](bool) { instance->StreamDetached(); });
}

// Only registers routes; nothing listens until Bind and Listen.
AgentServer::AgentServer(AgentOptions options) : state_(std::make_unique<State>(std::move(options))) {
    state_->Routes();
}

// Stops the server, waits for the reaper, then takes every remaining instance out under the lock
// and stops each one after releasing it.
AgentServer::~AgentServer() {
    Stop();
    if (state_->reaper.joinable()) state_->reaper.join();
    std::map<std::string, std::shared_ptr<Instance>> instances;
    {
        std::lock_guard hold(state_->mutex);
        instances.swap(state_->instances);
    }
    for (auto& [token, instance] : instances) instance->Stop();
}

// Returns the port listened on, or -1.
int AgentServer::Bind() {
    // Folders left by an agent that did not end cleanly belong to no page any more.
    const std::string instances = paths::Join(state_->options.home, "instances");
    std::error_code ec;
    // Errors are ignored; MakeFolders then recreates the empty folder.
    std::filesystem::remove_all(instances, ec);
    paths::MakeFolders(instances);
    if (state_->options.port == 0)
        state_->port = state_->server.bind_to_any_port("127.0.0.1");
    else
        state_->port =
            state_->server.bind_to_port("127.0.0.1", state_->options.port) ? state_->options.port : -1;
    return state_->port;
}

bool AgentServer::Listen() {
    // The reaper starts here, so Listen belongs after Bind and is called once; listen_after_bind
    // blocks until Stop.
    state_->reaper = std::thread([this] { state_->ReapIdle(); });
    return state_->server.listen_after_bind();
}

void AgentServer::Stop() {
    {
        std::lock_guard hold(state_->mutex);
        state_->stopping = true;
    }
    // The reaper wakes at once instead of at the end of its one-second wait.
    state_->reaperWake.notify_all();
    // Ends every wait first, so event streams let the server stop.
    {
        std::lock_guard hold(state_->mutex);
        // Closing each channel makes pending Waits return nullopt, so stream providers end and
        // free their threads for server.stop.
        for (auto& [token, instance] : state_->instances) instance->Channel().Close();
    }
    state_->server.stop();
}

}  // namespace folio::bridge
