// Parsing foliofetch's arguments.
#include "options.hpp"

#include "folio/links.hpp"

namespace folio::download::app {

// The whole usage text is one string literal joined at compile time, so the returned pointer stays
// valid for the life of the program.
const char* UsageText() {
    return "Usage: foliofetch [--home DIR] [--root DIR] LIST\n"
           "       foliofetch --no-window [--home DIR] [--root DIR] [--on-stamp-failure original|skip] LIST\n"
           "       foliofetch [--no-window] [--home DIR] [--root DIR] --url foliofetch:LIST\n"
           "\n"
           "Downloads the records named in LIST from the image server into folders below the\n"
           "download root, as watermarked JPEG pages with HTML pages, and shows the progress.\n"
           "\n"
           "LIST is a download list: items each followed by \"~~~~\"; inside an item \"~~\"\n"
           "separates folder names and the last part is the image number, e.g.\n"
           "  2009~~A01~~4711~~~~2009~~A02~~4712~~~~end~~~~\n"
           "The last item of the list is never downloaded (pages end their lists with one).\n"
           "\n"
           "  --home DIR       module folder: config.ini (UrlLink, ImagePath), temp/, orvane.jpg\n"
           "  --root DIR       download root for this run instead of ImagePath (a plain prefix:\n"
           "                   end it with \"/\")\n"
           "  --url LINK       take LIST from a foliofetch: link (as a web page or a mail hands\n"
           "                   it over): plain folder names and image numbers only\n"
           "  --no-window      run in the terminal: a progress line, message boxes on stderr\n"
           "  --on-stamp-failure original|skip\n"
           "                   a page that cannot be watermarked: write it as it came (default)\n"
           "                   or end that record\n"
           "  --help, --version\n"
           "\n"
           "Exit status (--no-window): 0 every record written, 1 a record ended early or a file\n"
           "could not be written, 2 the batch was ended by a failure, 64 bad command line.\n";
}

// Parsing stops at the first error: any branch may set options.error, and the check at the end of
// the loop returns the partly filled Options at once, so later arguments are never read. Flags
// such as --help do not end the loop early, so "--help --bogus" still ends with an error.
Options ParseOptions(const std::vector<std::string>& arguments) {
    Options options;
    bool haveList = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        // Takes the next argument by advancing the loop index itself, so that value is never read
        // again as a list or an option. When the flag is the last argument, it records the error
        // instead; for example ["--root"] gives "--root needs a value".
        auto value = [&](const char* name) -> std::optional<std::string> {
            if (i + 1 < arguments.size()) return arguments[++i];
            options.error = std::string(name) + " needs a value";
            return std::nullopt;
        };
        if (a == "--help" || a == "-h") {
            options.help = true;
        } else if (a == "--version") {
            options.version = true;
        } else if (a == "--no-window") {
            options.noWindow = true;
        } else if (a == "--home") {
            if (auto v = value("--home")) options.home = *v;
        } else if (a == "--root") {
            if (auto v = value("--root")) options.root = *v;
        } else if (a == "--url") {
            // A link and a plain list argument share haveList, so giving both is the same error as
            // giving two lists.
            if (auto v = value("--url")) {
                folio::links::LinkResult link = folio::links::ParseFetchLink(*v);
                if (!link.ok) {
                    options.error = link.error;
                    // Marks the error so main also shows it in a window. Because parsing stops
                    // here, a --no-window that comes after the refused link is never read; "--url
                    // bad --no-window" still shows the window.
                    options.linkRefused = true;
                } else if (haveList) {
                    options.error = "only one download list, please (quote it)";
                } else {
                    options.list = link.value;
                    haveList = true;
                }
            }
        } else if (a == "--on-stamp-failure") {
            if (auto v = value("--on-stamp-failure")) {
                if (*v == "original")
                    options.onStampFailure = StampFailure::Original;
                else if (*v == "skip")
                    options.onStampFailure = StampFailure::Skip;
                else
                    options.error = "--on-stamp-failure takes original or skip, not " + *v;
            }
        } else if (a.rfind("--", 0) == 0 && a.size() > 2) {
            options.error = "unknown option " + a;
        } else if (!haveList) {
            options.list = a;
            haveList = true;
        } else {
            options.error = "only one download list, please (quote it)";
        }
        if (!options.error.empty()) return options;
    }
    // The missing-list error is skipped for --help and --version so they work alone. An empty
    // argument given as the list still counts as a list.
    if (!haveList && !options.help && !options.version) options.error = "no download list given";
    return options;
}

}  // namespace folio::download::app
