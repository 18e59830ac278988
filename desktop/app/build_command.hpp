// `picdesk build [--config FILE] PICTURE...`: the PDF window's build without
// windows, with the settings of the settings file.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace picdesk {

// Compresses the pictures, writes the PDF, removes the compressed pictures,
// and prints the PDF's path on `out`. 0 on success; 1 with the message on
// `err`. `args` are the words after "build".
int RunBuildCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace picdesk
