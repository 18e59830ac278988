/*
 * Runs the windowed PDF build from the command line. The words are parsed into an optional
 * settings file and pictures, and the settings are loaded from that file. The PDF file name is
 * checked, the picture paths are made absolute, and RunPdfJob does the work. Each failure writes
 * one line on err and returns 1. On success only the PDF's path goes to out.
 */
#include "build_command.hpp"

#include <filesystem>
#include <ostream>

#include "pdf_job.hpp"
#include "settings.hpp"

namespace picdesk {

namespace {

constexpr const char* kUsage = "usage: picdesk build [--config FILE] PICTURE...";

// Also true for an empty string, because find_first_not_of then returns npos.
bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

int RunBuildCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string configPath;
    std::vector<std::string> pictures;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--config") {
            // "--config" given as the last word has no file after it.
            if (i + 1 >= args.size()) {
                err << kUsage << "\n";
                return 1;
            }
            configPath = args[++i];
        } else if (args[i] == "--") {
            // Every word after "--" is a picture, even a word that reads like an option: {"--",
            // "--config"} gives the picture "--config".
            pictures.insert(pictures.end(), args.begin() + long(i) + 1, args.end());
            break;
        } else {
            pictures.push_back(args[i]);
        }
    }
    // Also reached when the words were only "--config FILE".
    if (pictures.empty()) {
        err << kUsage << "\n";
        return 1;
    }
    // Without --config the program's own file in the current folder is used
    // (made with defaults when missing, as the windowed start does).
    if (configPath.empty()) {
        configPath = ConfigPathInCurrentFolder();
        EnsureConfig(configPath);
    }
    std::optional<Settings> settings = LoadSettings(configPath);
    if (!settings) {
        err << "cannot read the settings file " << configPath << "\n";
        return 1;
    }
    // A name made only of spaces, tabs or line breaks is refused before any picture is touched.
    if (IsBlank(settings->pdfFileName)) {
        err << "请输入文件名称！\n";
        return 1;
    }
    for (std::string& p : pictures) {
        std::error_code ec;
        // The error_code overload does not throw; on failure the path is kept as given.
        std::filesystem::path absolute = std::filesystem::absolute(p, ec);
        if (!ec) p = absolute.string();
    }
    PdfJobOutcome job = RunPdfJob(pictures, *settings, settings->pdfFileName, nullptr);
    if (job.failure != PdfJobOutcome::Failure::kNone) {
        // A PDF failure with no message still gets some text, so err never receives a bare line
        // break.
        const bool noText = job.failure == PdfJobOutcome::Failure::kPdf && job.error.empty();
        err << (noText ? "no PDF written" : job.error) << "\n";
        return 1;
    }
    out << job.path << "\n";
    return 0;
}

}  // namespace picdesk
