// The road from an instance to its element: events queued for the page's
// event stream, and questions (message boxes, dialogs, the folder picker)
// whose answers come back through the instance's input. A question blocks
// only the thread that asks it, until the page answers or the channel closes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace folio::bridge {

using Fields = std::multimap<std::string, std::string>;

struct PageAnswer {
    bool ok = false;
    std::string text;    // the dialog's field
    std::string folder;  // the folder picked, relative to the home folder
};

class EventChannel {
  public:
    // Queues one JSON event for the page.
    void Send(std::string event);

    // The events queued so far, waiting up to `timeout` for the first one
    // (empty after a quiet time-out); nullopt once the channel is closed or
    // when a newer stream has taken over from `stream`.
    std::optional<std::vector<std::string>> Wait(int stream, std::chrono::milliseconds timeout);
    // A new event stream takes over; the one before it ends.
    int OpenStream();

    // Sends the event that `build` makes for a new request number and waits
    // for its answer; nullopt when the channel closes first.
    std::optional<PageAnswer> Ask(const std::function<std::string(int request)>& build);
    // The answer to request `request`; false when no such question is open.
    bool Answer(int request, PageAnswer answer);
    // The request number of the open question, 0 when none.
    int OpenQuestion() const;

    // Ends every wait: open questions come back unanswered, streams end.
    void Close();
    bool Closed() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> events_;
    int stream_ = 0;
    int nextRequest_ = 1;
    int openRequest_ = 0;
    std::optional<PageAnswer> answer_;
    bool closed_ = false;
};

// A message box on the page: text, caption, icon ("information", "warning" or
// "none") and buttons ("ok", "okcancel" or "yesno"). True for OK or Yes; a
// box that goes unanswered (the page went away) counts as Cancel or No.
bool AskMessageBox(EventChannel& channel, const std::string& text, const std::string& caption,
                   const std::string& icon, const std::string& buttons);

}  // namespace folio::bridge
