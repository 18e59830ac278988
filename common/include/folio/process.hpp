// Starting other programs. Arguments go to the program as a list, never
// through a shell, so no path or text can turn into a command.
#pragma once

#include <string>
#include <vector>

namespace folio::process {

// Starts argv[0] (looked up in PATH) with the arguments and returns at once;
// the program runs on by itself and is never waited for. False, with the
// reason in *error when given, when argv is empty or the program cannot start.
bool StartDetached(const std::vector<std::string>& argv, std::string* error = nullptr);

}  // namespace folio::process
