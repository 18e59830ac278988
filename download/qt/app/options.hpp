// The command line of foliofetch.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace folio::download::app {

enum class StampFailure { Original, Skip };

struct Options {
    bool help = false;
    bool version = false;
    bool noWindow = false;
    std::string home;                 // module folder (config.ini, temp/, orvane.jpg)
    std::optional<std::string> root;  // download root in place of "ImagePath"
    StampFailure onStampFailure = StampFailure::Original;
    std::string list;          // the download list text
    std::string error;         // set when the command line cannot be used
    bool linkRefused = false;  // the error is a refused --url link (also said in a window)
};

Options ParseOptions(const std::vector<std::string>& arguments);
const char* UsageText();

}  // namespace folio::download::app
