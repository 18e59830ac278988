/*
 * One mutex and one condition variable serve both directions. Send and Ask append to a single
 * queue, which the current stream's Wait takes whole. Ask then sleeps until Answer stores the
 * reply to its request number or Close ends every wait. openRequest_ and answer_ hold a single
 * question at a time.
 */
#include "event_channel.hpp"

#include "json_writer.hpp"

namespace folio::bridge {

void EventChannel::Send(std::string event) {
    {
        std::lock_guard hold(mutex_);
        if (closed_) return;
        events_.push_back(std::move(event));
    }
    changed_.notify_all();
}

int EventChannel::OpenStream() {
    int stream;
    {
        std::lock_guard hold(mutex_);
        // Raising stream_ makes a Wait still holding the old number return nullopt; the notify
        // wakes it at once.
        stream = ++stream_;
    }
    changed_.notify_all();
    return stream;
}

std::optional<std::vector<std::string>> EventChannel::Wait(int stream, std::chrono::milliseconds timeout) {
    std::unique_lock hold(mutex_);
    // On a quiet time-out the predicate stays false and the empty queue comes back as an empty
    // vector.
    changed_.wait_for(hold, timeout, [&] { return closed_ || stream != stream_ || !events_.empty(); });
    if (closed_ || stream != stream_) return std::nullopt;
    std::vector<std::string> events(std::make_move_iterator(events_.begin()),
                                    std::make_move_iterator(events_.end()));
    events_.clear();
    return events;
}

std::optional<PageAnswer> EventChannel::Ask(const std::function<std::string(int request)>& build) {
    std::unique_lock hold(mutex_);
    if (closed_) return std::nullopt;
    // Numbers start at 1, leaving 0 to mean no open question.
    const int request = nextRequest_++;
    openRequest_ = request;
    answer_.reset();
    // build runs with the mutex held, so it must not call into this channel.
    events_.push_back(build(request));
    changed_.notify_all();
    changed_.wait(hold, [&] { return closed_ || answer_.has_value(); });
    // With openRequest_ back at 0, a late or repeated Answer for this request returns false.
    openRequest_ = 0;
    std::optional<PageAnswer> answer = std::move(answer_);
    answer_.reset();
    return closed_ ? std::nullopt : answer;
}

bool EventChannel::Answer(int request, PageAnswer answer) {
    {
        std::lock_guard hold(mutex_);
        if (closed_ || request == 0 || request != openRequest_ || answer_.has_value()) return false;
        answer_ = std::move(answer);
    }
    changed_.notify_all();
    return true;
}

int EventChannel::OpenQuestion() const {
    std::lock_guard hold(mutex_);
    return openRequest_;
}

void EventChannel::Close() {
    {
        std::lock_guard hold(mutex_);
        closed_ = true;
        // Events not yet taken are dropped, and Send ignores any that come later.
        events_.clear();
    }
    changed_.notify_all();
}

bool EventChannel::Closed() const {
    std::lock_guard hold(mutex_);
    return closed_;
}

bool AskMessageBox(EventChannel& channel, const std::string& text, const std::string& caption,
                   const std::string& icon, const std::string& buttons) {
    std::optional<PageAnswer> answer = channel.Ask([&](int req) {
        return JsonObject()
            .Add("t", "box")
            .Add("req", req)
            .Add("text", text)
            .Add("caption", caption)
            .Add("icon", icon)
            .Add("buttons", buttons)
            .str();
    });
    return answer && answer->ok;
}

}  // namespace folio::bridge
