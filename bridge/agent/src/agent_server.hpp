// folio-agent's HTTP side: the script and assets of the elements, and the
// instances behind them.
//   GET  /folio.js, /assets/...                 the elements
//   POST /instances            kind=viewer|fetch  a new instance: {"token":...}
//   GET  /instances/TOKEN/events                 its event stream (text/event-stream)
//   POST /instances/TOKEN/input  t=...           an input or an answer
//   GET  /instances/TOKEN/pictures/KEY           a page picture
//   GET  /instances/TOKEN/folders?req=&path=     the folder picker's listing
// Every request passes the Host and Origin checks first; instance requests
// must come from the origin that made the instance.
#pragma once

#include <memory>
#include <string>

namespace folio::bridge {

struct AgentOptions {
    std::string home;      // config.ini, orvane.jpg, instances/
    std::string userHome;  // the folder the folder picker offers
    int port = 0;
};

class AgentServer {
  public:
    explicit AgentServer(AgentOptions options);
    ~AgentServer();
    // The port listened on, or -1.
    int Bind();
    // Serves until Stop().
    bool Listen();
    void Stop();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// 32 hex digits from the system's random source.
std::string NewToken();

}  // namespace folio::bridge
