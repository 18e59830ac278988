// The one port through which the download logic reaches its face: the
// progress dialog (bar, labels, the download path, the finished state, the
// continue flag), the host that a finished or failed batch asks to close,
// message boxes and the page writer's yes/no question. The Qt dialog
// implements it, and so does the terminal run; tests script it.
#pragma once

#include <string>

#include "viewer/ports.hpp"

namespace folio::download {

class ProgressPort {
  public:
    virtual ~ProgressPort() = default;

    // A message box with one OK button (text, caption and icon as given).
    virtual void ShowMessage(const viewer::MessageBoxRequest& request) = 0;
    // A question with the buttons Yes and No; true for Yes.
    virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;

    // The progress bar, 0 ... 100.
    virtual int ProgressPosition() = 0;
    virtual void SetProgressPosition(int position) = 0;
    // The text of a label (control::kCurrentFileLabel, kPathLabel, kTotalsLabel).
    virtual void SetText(int controlId, const std::string& text) = 0;
    // The folder that the open-folder button opens.
    virtual void SetDownloadPath(const std::string& path) = 0;

    // Handles whatever the user did since the last call (the only moment in a
    // batch at which the dialog's buttons work).
    virtual void ProcessPendingEvents() = 0;
    // False once the user has pressed cancel.
    virtual bool ContinueFlag() = 0;
    // The batch is over: state label, buttons, animation replaced by the icon.
    virtual void ShowFinished() = 0;
    // Asks the window that hosts the control to close.
    virtual void CloseHost() = 0;

    virtual void SetWaitCursor(bool on) = 0;
};

}  // namespace folio::download
