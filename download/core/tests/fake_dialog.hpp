// A scripted progress dialog that records every call as a line of text.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "download/progress_port.hpp"

namespace folio::download::testing {

// Stands in for ProgressPort in the tests. It appends a text line to log for most calls, keeps
// every box and every position set, answers questions from a queue and clears the continue flag
// after a chosen event pass.
class FakeDialog : public ProgressPort {
  public:
    void ShowMessage(const viewer::MessageBoxRequest& request) override {
        boxes.push_back(request);
        log.push_back("box " + request.caption + ": " + request.text);
    }
    bool AskYesNo(const std::string& text, const std::string& caption) override {
        // Once the scripted answers run out, every question is answered yes.
        bool yes = answers.empty() ? true : answers.front();
        if (!answers.empty()) answers.pop_front();
        log.push_back("ask " + caption + ": " + text + (yes ? " -> yes" : " -> no"));
        return yes;
    }
    int ProgressPosition() override { return position; }
    // Every position set is also recorded in positions, so tests can check each step of the bar.
    void SetProgressPosition(int value) override {
        position = value;
        positions.push_back(value);
    }
    void SetText(int controlId, const std::string& text) override {
        log.push_back("text " + std::to_string(controlId) + " " + text);
    }
    void SetDownloadPath(const std::string& path) override { downloadPath = path; }
    // When cancelAfterPass is 0, cancel never happens; otherwise every pass from that number on
    // clears the flag.
    void ProcessPendingEvents() override {
        ++eventPasses;
        if (cancelAfterPass > 0 && eventPasses >= cancelAfterPass) continueFlag = false;
    }
    bool ContinueFlag() override { return continueFlag; }
    void ShowFinished() override { log.push_back("finished"); }
    void CloseHost() override { log.push_back("close host"); }
    // Each wait-cursor on adds one and each off subtracts one, so 0 means the calls were balanced.
    void SetWaitCursor(bool on) override { waitDepth += on ? 1 : -1; }

    // The texts given to one control, in order.
    std::vector<std::string> Texts(int controlId) const {
        std::vector<std::string> out;
        // The prefix ends with a space, so control 1 does not match lines for control 12.
        const std::string prefix = "text " + std::to_string(controlId) + " ";
        for (const std::string& line : log)
            if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
        return out;
    }
    bool Logged(const std::string& line) const {
        for (const std::string& l : log)
            if (l == line) return true;
        return false;
    }

    std::vector<std::string> log;
    std::vector<viewer::MessageBoxRequest> boxes;
    std::deque<bool> answers;  // for the yes/no question
    std::vector<int> positions;
    // Starts at 50, not 0, so a test that expects exact positions must set it first.
    int position = 50;
    std::string downloadPath = "(unset)";
    int eventPasses = 0;
    int cancelAfterPass = 0;  // the user presses cancel before this pass ends
    bool continueFlag = true;
    int waitDepth = 0;
};

}  // namespace folio::download::testing
