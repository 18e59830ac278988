// folio-agent's request handling against the real program on a port of its
// own: the Host and Origin checks, instance tokens, the limits, idle release,
// the folder picker's rules, and a record shown end to end over HTTP.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "../../tools/imageserver/tests/image_server.hpp"
#include "../../tools/imageserver/tests/run_program.hpp"

namespace fs = std::filesystem;

namespace {

using folio::imageserver::testing::ImageServer;

// The origin that every request helper sends by default; Allowed() puts it in AllowedOrigins, so
// it counts as a page the agent accepts.
constexpr const char* kPage = "http://127.0.0.1:9";  // the allowed page origin
// Also allowed, but a separate origin. It shows that tokens, pictures and instance limits belong
// to the origin that made them.
constexpr const char* kOtherPage = "http://127.0.0.1:10";

// The run of `allowed` characters right after the first `marker` in `text`, or "".
std::string After(const std::string& text, const std::string& marker, const std::string& allowed) {
    // Finds the first `marker` and returns the run of `allowed` characters after it. For example,
    // text `"token":"ab12z"` with marker `"token":"` and hex allowed gives "ab12". A missing
    // marker gives "".
    size_t at = text.find(marker);
    if (at == std::string::npos) return "";
    at += marker.size();
    // When every remaining character is allowed, `end` is npos and the run reaches the end of
    // `text`.
    size_t end = text.find_first_not_of(allowed, at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}
// Lowercase only: tokens and picture keys are read with it, so an uppercase digit would end the
// run early.
constexpr const char* kHex = "0123456789abcdef";
constexpr const char* kDigits = "0123456789";

// A fresh agent home and user home, and folio-agent started on them.
class Agent {
  public:
    // Builds a temporary root holding the agent home and the user home, and writes config.ini.
    // Then it starts folio-agent as a child and blocks until the child prints its first line. The
    // port stays 0 on any failure, which each test checks before going on.
    explicit Agent(const std::string& agentSection, const std::string& serverBase = "") {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/folio-agent-test-XXXXXX";
        root_ = mkdtemp(pattern);
        home_ = root_ / "agent";
        user_ = root_ / "user";
        fs::create_directories(home_);
        // The user home gets a visible folder tree and a hidden .secret folder, so the picker
        // tests can check what a listing shows and what it refuses.
        fs::create_directories(user_ / "records" / "2026");
        fs::create_directories(user_ / ".secret");
        fs::copy_file(fs::path(FOLIO_BIN_DIR) / "orvane.jpg", home_ / "orvane.jpg");
        // `serverBase` becomes UrlLink and is empty when no image server is used. `agentSection`
        // holds [Agent] lines such as AllowedOrigins, MaxInstancesPerOrigin or IdleSeconds.
        std::ofstream(home_ / "config.ini") << "[ConfigInfo]\nUrlLink=" << serverBase << "\n[Agent]\n"
                                            << agentSection;
        int out[2];
        // Without a pipe no child is started and port() stays 0.
        if (pipe(out) != 0) return;
        pid_ = fork();
        // In the child, stdout goes to the pipe's write end. Both original ends are then closed,
        // so the parent's read end is the only reader left.
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            // HOME points at the temporary user home, so the agent's home-folder rules apply to
            // it. The cache also stays under `root_` and is removed with it.
            setenv("HOME", user_.c_str(), 1);
            setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
            // Port 0 lets the agent take any free port; the test learns which one from the first
            // output line.
            execl(FOLIO_AGENT, FOLIO_AGENT, "--port", "0", "--home", home_.c_str(),
                  static_cast<char*>(nullptr));
            // Reached only if exec fails; _exit leaves the test process's copied state alone.
            _exit(127);
        }
        close(out[1]);
        output_ = fdopen(out[0], "r");
        char line[256] = {};
        // fgets waits until the agent has printed a line or closed stdout, so the constructor
        // returns only after startup has settled.
        if (output_ != nullptr && std::fgets(line, sizeof line, output_) != nullptr) firstLine_ = line;
        const std::string prefix = "folio-agent listening on http://127.0.0.1:";
        // The port is read only from a whole line that starts with the expected prefix. A cut or
        // different line leaves port 0.
        if (firstLine_.rfind(prefix, 0) == 0 && firstLine_.back() == '\n')
            port_ = std::atoi(firstLine_.c_str() + prefix.size());
    }
    ~Agent() {
        // The child is stopped and reaped before its files are removed.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (output_ != nullptr) std::fclose(output_);
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    int port() const { return port_; }
    const fs::path& home() const { return home_; }
    const fs::path& user() const { return user_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

    // Each call gets a fresh client with a 10-second read timeout.
    httplib::Client Client() const {
        httplib::Client client("127.0.0.1", port_);
        client.set_read_timeout(10, 0);
        return client;
    }
    // Passing a null origin sends no Origin header, the way a request that is not a page's fetch
    // arrives.
    httplib::Result Post(const std::string& path, const std::string& form, const char* origin = kPage) const {
        httplib::Headers headers;
        if (origin != nullptr) headers.emplace("Origin", origin);
        return Client().Post(path.c_str(), headers, form, "application/x-www-form-urlencoded");
    }
    httplib::Result Get(const std::string& path, const char* origin = kPage) const {
        httplib::Headers headers;
        if (origin != nullptr) headers.emplace("Origin", origin);
        return Client().Get(path.c_str(), headers);
    }
    // A new viewer instance's token, or "".
    std::string NewInstance(const char* origin = kPage) const {
        // Only a 200 whose body holds exactly 32 lowercase hex digits after "token" counts as a
        // token.
        auto result = Post("/instances", "kind=viewer", origin);
        if (!result || result->status != 200) return "";
        std::string token = After(result->body, "\"token\":\"", "0123456789abcdef");
        return token.size() == 32 ? token : "";
    }

  private:
    fs::path root_, home_, user_;
    pid_t pid_ = -1;
    std::FILE* output_ = nullptr;
    std::string firstLine_;
    int port_ = 0;
};

std::string Allowed(const std::string& extra = "") {
    return std::string("AllowedOrigins=") + kPage + " " + kOtherPage + "\n" + extra;
}

// Reads an instance's event stream until `until` is seen in it (or the time runs out).
std::string ReadEvents(const Agent& agent, const std::string& token, const std::string& until,
                       const std::function<void()>& afterOpen = {}) {
    std::string stream;
    httplib::Client client = agent.Client();
    bool opened = false;
    client.set_read_timeout(20, 0);
    // This is a streaming GET, and the callback sees each chunk as it arrives. `afterOpen` runs
    // once, on the first chunk, so inputs it posts are made while this stream is already
    // receiving.
    client.Get(("/instances/" + token + "/events").c_str(), httplib::Headers{{"Origin", kPage}},
               [&](const char* data, size_t length) {
                   stream.append(data, length);
                   if (!opened && afterOpen) {
                       opened = true;
                       afterOpen();
                   }
                   // Returning false cancels the request once `until` appears. The event stream
                   // does not end by itself, so otherwise the read would last until the 20-second
                   // timeout.
                   return stream.find(until) == std::string::npos;
               });
    return stream;
}

// --help exits 0; a port above 65535 or an unknown flag exits 2.
TEST(AgentProgram, PrintsItsPortAndHelp) {
    using folio::imageserver::testing::RunProgram;
    auto help = RunProgram({FOLIO_AGENT, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("usage: folio-agent [--port N] [--home DIR]"), std::string::npos);
    EXPECT_EQ(RunProgram({FOLIO_AGENT, "--version"}).output.rfind("folio-agent ", 0), 0u);
    EXPECT_EQ(RunProgram({FOLIO_AGENT, "--port", "70000"}).exitCode, 2);
    EXPECT_EQ(RunProgram({FOLIO_AGENT, "--frobnicate"}).exitCode, 2);

    Agent agent(Allowed());
    ASSERT_GT(agent.port(), 0);  // the first line names the port
    auto script = agent.Get("/folio.js");
    ASSERT_TRUE(script);
    EXPECT_EQ(script->status, 200);
    EXPECT_NE(script->body.find("customElements.define(\"folio-viewer\""), std::string::npos);
    // A static icon is served without any Origin header, with the SVG content type.
    auto icon = agent.Get("/assets/icons/next-page.svg", nullptr);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->status, 200);
    EXPECT_EQ(icon->get_header_value("Content-Type"), "image/svg+xml");
}

TEST(AgentGuard, HostAndOriginDecideWhetherAnythingIsServed) {
    Agent agent(Allowed());
    ASSERT_GT(agent.port(), 0);
    struct Case {
        std::string host;
        const char* origin;
        int status;
    };
    const std::string port = std::to_string(agent.port());
    const std::vector<Case> cases = {
        {"127.0.0.1:" + port, nullptr, 200},
        {"localhost:" + port, nullptr, 200},
        {"LOCALHOST:" + port, kPage, 200},
        {"127.0.0.1:" + port, kOtherPage, 200},
        {"127.0.0.1:" + port, "HTTP://127.0.0.1:9", 200},
        {"rebound.example:" + port, nullptr, 403},  // DNS rebinding
        {"127.0.0.1", nullptr, 403},
        {"127.0.0.1:1", nullptr, 403},
        {"", nullptr, 403},
        {"127.0.0.1:" + port, "http://evil.example", 403},
        {"127.0.0.1:" + port, "null", 403},
        {"127.0.0.1:" + port, "http://127.0.0.1:99", 403},
    };
    for (const Case& c : cases) {
        httplib::Headers headers{{"Host", c.host}};
        if (c.origin != nullptr) headers.emplace("Origin", c.origin);
        auto result = agent.Client().Get("/folio.js", headers);
        ASSERT_TRUE(result) << c.host;
        EXPECT_EQ(result->status, c.status) << c.host << " " << (c.origin ? c.origin : "(no origin)");
        if (c.status == 200 && c.origin != nullptr) {
            EXPECT_EQ(result->get_header_value("Access-Control-Allow-Origin"), c.origin);
        }
        if (c.status == 403) {
            EXPECT_FALSE(result->has_header("Access-Control-Allow-Origin"));
        }
    }
    // A refused origin makes no instance.
    EXPECT_EQ(agent.NewInstance("http://evil.example"), "");
    // The instances folder exists from startup, and a refused POST leaves it empty.
    EXPECT_TRUE(fs::is_empty(agent.home() / "instances"));
}

// With an empty [Agent] section no origin is allowed, so only requests without an Origin header
// are served.
TEST(AgentGuard, WithoutAllowedOriginsEveryPageIsRefused) {
    Agent agent("");
    ASSERT_GT(agent.port(), 0);
    EXPECT_EQ(agent.Get("/folio.js", kPage)->status, 403);
    EXPECT_EQ(agent.Post("/instances", "kind=viewer")->status, 403);
    EXPECT_EQ(agent.Get("/folio.js", nullptr)->status, 200);  // a plain script tag sends no Origin
}

// A CORS preflight from an allowed origin gets 204, with the origin and Private Network access
// granted; any other origin gets 403.
TEST(AgentGuard, PreflightIsAnsweredForAllowedOriginsOnly) {
    Agent agent(Allowed());
    httplib::Headers allowed{{"Origin", kPage}, {"Access-Control-Request-Method", "POST"}};
    auto yes = agent.Client().Options("/instances", allowed);
    ASSERT_TRUE(yes);
    EXPECT_EQ(yes->status, 204);
    EXPECT_EQ(yes->get_header_value("Access-Control-Allow-Origin"), kPage);
    EXPECT_EQ(yes->get_header_value("Access-Control-Allow-Private-Network"), "true");
    auto no = agent.Client().Options("/instances", {{"Origin", "http://evil.example"}});
    ASSERT_TRUE(no);
    EXPECT_EQ(no->status, 403);
}

// Each token gets a folder under home/instances. Another origin, or no origin, gets the same 404
// as a token that was never issued.
TEST(AgentInstances, TokensBelongToTheOriginThatMadeThem) {
    Agent agent(Allowed());
    EXPECT_EQ(agent.Post("/instances", "kind=viewer", nullptr)->status, 403);  // only pages make instances
    EXPECT_EQ(agent.Post("/instances", "kind=printer")->status, 400);
    const std::string first = agent.NewInstance(), second = agent.NewInstance();
    ASSERT_EQ(first.size(), 32u);
    ASSERT_EQ(second.size(), 32u);
    EXPECT_NE(first, second);
    EXPECT_TRUE(fs::is_directory(agent.home() / "instances" / first));

    EXPECT_EQ(agent.Post("/instances/" + first + "/input", "t=command&id=32815")->status, 200);
    EXPECT_EQ(agent.Post("/instances/" + first + "/input", "t=command&id=32815", kOtherPage)->status, 404);
    EXPECT_EQ(agent.Post("/instances/" + first + "/input", "t=command&id=32815", nullptr)->status, 404);
    EXPECT_EQ(agent.Get("/instances/" + first + "/folders?req=1", kOtherPage)->status, 404);
    std::string madeUp = first;
    // Changes the first digit to another hex letter, so the token keeps a valid form but is not
    // one the agent gave out.
    madeUp[0] = madeUp[0] == 'a' ? 'b' : 'a';
    EXPECT_EQ(agent.Post("/instances/" + madeUp + "/input", "t=command&id=32815")->status, 404);
    // An unknown input type gives 400; an answer with no open question gives 409.
    EXPECT_EQ(agent.Post("/instances/" + first + "/input", "t=format-disk")->status, 400);
    // An answer to a question that was never asked.
    EXPECT_EQ(agent.Post("/instances/" + first + "/input", "t=answer&req=1&ok=1")->status, 409);

    // Closing ends the instance at once: its token returns 404 and its folder is removed.
    EXPECT_EQ(agent.Post("/instances/" + first + "/input", "t=close")->status, 200);
    EXPECT_EQ(agent.Post("/instances/" + first + "/input", "t=command&id=32815")->status, 404);
    EXPECT_FALSE(fs::exists(agent.home() / "instances" / first));
}

// With a limit of 2, a third instance from the same origin gets 429. The other origin is counted
// apart, and closing an instance frees its slot.
TEST(AgentLimits, InstancesPerOriginAndRequestSize) {
    Agent agent(Allowed("MaxInstancesPerOrigin=2\n"));
    const std::string a = agent.NewInstance(), b = agent.NewInstance();
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(agent.Post("/instances", "kind=viewer")->status, 429);
    EXPECT_NE(agent.NewInstance(kOtherPage), "");  // another origin has its own allowance
    agent.Post("/instances/" + a + "/input", "t=close");
    EXPECT_NE(agent.NewInstance(), "");

    // A body of more than 200 KiB is refused with 413 before it is handled as a display input.
    const std::string huge = "t=display&id=1&text=" + std::string(200 * 1024, '7');
    auto result = agent.Post("/instances/" + b + "/input", huge);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 413);
}

TEST(AgentLimits, IdleInstancesAreReleasedWithTheirFiles) {
    Agent agent(Allowed("IdleSeconds=1\n"));
    const std::string token = agent.NewInstance();
    ASSERT_FALSE(token.empty());
    const fs::path folder = agent.home() / "instances" / token;
    ASSERT_TRUE(fs::is_directory(folder));
    // Polls for up to 5 seconds (50 × 100 ms) for the idle instance's folder to disappear.
    for (int i = 0; i < 50 && fs::exists(folder); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(agent.Post("/instances/" + token + "/input", "t=command&id=32815")->status, 404);
}

// Outside an open pick question, listing and mkdir both give 409, and nothing is created in the
// user home.
TEST(AgentFolders, TheListingIsOnlyOpenWhileTheAgentAsks) {
    Agent agent(Allowed());
    const std::string token = agent.NewInstance();
    EXPECT_EQ(agent.Get("/instances/" + token + "/folders?req=1&path=")->status, 409);
    EXPECT_EQ(agent.Post("/instances/" + token + "/input", "t=mkdir&req=1&path=&name=x")->status, 409);
    EXPECT_FALSE(fs::exists(agent.user() / "x"));
}

// The whole road over HTTP: a record loads, its first page is sent as a
// picture, and saving goes only where the user picked inside the home folder.
TEST(AgentViewer, ShowsARecordAndSavesIntoThePickedFolder) {
    // Serves the sample documents; its base URL becomes the agent's UrlLink.
    ImageServer server(FOLIO_SAMPLE_DOCUMENTS);
    ASSERT_GT(server.port(), 0);
    Agent agent(Allowed(), server.base());
    const std::string token = agent.NewInstance();
    ASSERT_FALSE(token.empty());
    const std::string input = "/instances/" + token + "/input";

    // The resize and display inputs are posted only once the event stream is delivering. Reading
    // stops at a done event, which must echo the display's id.
    std::string events = ReadEvents(agent, token, "\"t\":\"done\"", [&] {
        agent.Post(input, "t=resize&w=900&h=700&dpr=1");
        agent.Post(input, "t=display&id=7&text=1001");
    });
    EXPECT_NE(events.find("\"t\":\"layout\""), std::string::npos);
    EXPECT_NE(events.find("\"text\":\"第1页/共3页\""), std::string::npos);
    EXPECT_NE(events.find("{\"t\":\"done\",\"id\":7}"), std::string::npos);
    // The picture key is the hex run in the src path. The picture is a JPEG (it starts FF D8) and
    // is served only to the origin that owns the instance.
    const std::string key = After(events, "\"src\":\"/instances/" + token + "/pictures/", kHex);
    ASSERT_FALSE(key.empty());
    const std::string picture = "/instances/" + token + "/pictures/" + key;
    auto bytes = agent.Get(picture);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->status, 200);
    EXPECT_EQ(bytes->get_header_value("Content-Type"), "image/jpeg");
    EXPECT_EQ(bytes->body.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(agent.Get(picture, kOtherPage)->status, 404);

    // Save: the agent asks for a folder; the page can browse and pick only below the home folder.
    events = ReadEvents(agent, token, "\"t\":\"pick\"", [&] { agent.Post(input, "t=command&id=32868"); });
    const std::string request = After(events, "\"t\":\"pick\",\"req\":", kDigits);
    ASSERT_FALSE(request.empty());
    auto listing = agent.Get("/instances/" + token + "/folders?req=" + request + "&path=");
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->status, 200);
    EXPECT_NE(listing->body.find("\"records\""), std::string::npos);
    EXPECT_EQ(listing->body.find("secret"), std::string::npos);
    // While the question is open, parent steps, absolute paths, hidden folders, doubled slashes
    // and missing folders are refused with 400.
    for (const char* bad : {"..", "records/..", "/etc", ".secret", "records//2026", "nowhere"})
        EXPECT_EQ(agent.Get("/instances/" + token + "/folders?req=" + request + "&path=" + bad)->status, 400)
            << bad;
    EXPECT_EQ(agent.Post(input, "t=mkdir&req=" + request + "&path=records&name=..")->status, 400);
    // %2F decodes to a slash, and a name with a slash is refused.
    EXPECT_EQ(agent.Post(input, "t=mkdir&req=" + request + "&path=records&name=a%2Fb")->status, 400);
    EXPECT_EQ(agent.Post(input, "t=mkdir&req=" + request + "&path=records&name=2027")->status, 200);
    EXPECT_TRUE(fs::is_directory(agent.user() / "records" / "2027"));

    // The answer names records/2027, and reading stops at the box event. After that, three .jpg
    // files are expected in the picked folder.
    events = ReadEvents(agent, token, "\"t\":\"box\"",
                        [&] { agent.Post(input, "t=answer&ok=1&req=" + request + "&folder=records/2027"); });
    EXPECT_NE(events.find("图像保存成功"), std::string::npos);
    int jpegs = 0;
    for (const auto& entry : fs::directory_iterator(agent.user() / "records" / "2027"))
        jpegs += entry.path().extension() == ".jpg" ? 1 : 0;
    EXPECT_EQ(jpegs, 3);
}

// A pick outside the home folder is no pick: nothing is written anywhere.
TEST(AgentViewer, APickOutsideTheHomeFolderSavesNothing) {
    ImageServer server(FOLIO_SAMPLE_DOCUMENTS);
    Agent agent(Allowed(), server.base());
    const std::string token = agent.NewInstance();
    const std::string input = "/instances/" + token + "/input";
    ReadEvents(agent, token, "\"t\":\"done\"", [&] {
        agent.Post(input, "t=resize&w=900&h=700&dpr=1");
        agent.Post(input, "t=display&id=1&text=1004");
    });
    std::string events =
        ReadEvents(agent, token, "\"t\":\"pick\"", [&] { agent.Post(input, "t=command&id=32868"); });
    const std::string request = After(events, "\"t\":\"pick\",\"req\":", kDigits);
    ASSERT_FALSE(request.empty());
    // `outside` sits under the test root, beside both homes, so the Agent destructor removes it
    // too.
    const fs::path outside = agent.home().parent_path() / "outside";
    fs::create_directories(outside);
    // The link lives inside the user home but points outside it; the answer is accepted with 200,
    // yet nothing may be written through it.
    fs::create_directory_symlink(outside, agent.user() / "link-out");
    EXPECT_EQ(agent.Post(input, "t=answer&ok=1&req=" + request + "&folder=link-out")->status, 200);
    // The next input runs only after the save command has ended.
    ReadEvents(agent, token, "\"t\":\"pane\"", [&] { agent.Post(input, "t=command&id=32774"); });
    // This check runs only after the pane event from the later command has arrived.
    EXPECT_TRUE(fs::is_empty(outside));
}

}  // namespace
