// foliofetch --no-window: the batch in a terminal. Progress on stdout (one
// line redrawn in place on a terminal, plain lines otherwise), message boxes
// on stderr, the stamp question answered by the command line; Ctrl-C cancels
// after the current record, as the dialog's cancel button does.
#pragma once

#include "options.hpp"

namespace folio::download::app {

// The exit status: 0 every document written, 1 one ended early or a file
// could not be written, 2 the batch was ended by a failure.
int RunWithoutWindow(const Options& options, const std::string& moduleFolder);

}  // namespace folio::download::app
