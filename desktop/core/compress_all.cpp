// CompressALlPic: every entry of a PDF job becomes a result in the picture
// folder, two pictures at once when the process may use two cores.
//
// What a caller sees is what one picture after the other gives: the results
// in entry order, the same names, the same bytes, progress on the calling
// thread (SetValue(i + 1) once entry i is done, never for an entry after a
// failure), the run stopping at the first entry that fails with that entry's
// error, and the same files left in the folder. Two at once keeps that so:
//
// - Names are decided on the calling thread, in entry order, before the work
//   of an entry starts. The names of entry i + 1 are decided while entry i is
//   still being worked on; a decision that looked at a file entry i makes or
//   removes (its working copy or its result), or whose source is one of them,
//   is thrown away: entry i is finished first and the names decided again, so
//   they are always the ones the serial run would choose.
// - An entry started beside another one writes its result into a hidden file
//   of its own in the picture folder ("." + result name + ".partial-N", a name
//   no working copy or result can have). The calling thread puts it in place
//   once every earlier entry is done: the file that had the result's name is
//   removed (as the serial run does when the entry starts) and the new one
//   renamed over it.
// - When an entry fails, the entry started beside it is waited for and thrown
//   away: its working copy (a name nothing had) and its hidden result are
//   removed. A file that had its result's name before the run stays untouched,
//   as in the serial run, which never reaches that entry.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <system_error>
#include <utility>

#include "compress.hpp"
#include "folio/cores.hpp"
#include "folio/files.hpp"
#include "folio/paths.hpp"

namespace picdesk {
namespace {

namespace fs = std::filesystem;

std::string ExtensionLower(const std::string& path) {
    std::string name = folio::paths::FileName(path);
    size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return extension;
}

// The path as one spelling: absolute, without "." and ".." steps.
std::string Spelling(const std::string& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    return (ec ? fs::path(path) : absolute).lexically_normal().string();
}

// The sources of the job, by spelling and, for those that exist, by file.
class SourceSet {
  public:
    explicit SourceSet(const std::vector<std::string>& sources) {
        for (const std::string& source : sources) {
            if (source.empty()) continue;
            spellings_.insert(Spelling(source));
            struct stat info {};
            if (::stat(source.c_str(), &info) == 0) files_.insert({info.st_dev, info.st_ino});
        }
    }
    // True when `path` names a source, or a file that is one (a link).
    bool Holds(const std::string& path) const {
        if (spellings_.count(Spelling(path)) != 0) return true;
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 && files_.count({info.st_dev, info.st_ino}) != 0;
    }

  private:
    std::set<std::string> spellings_;
    std::set<std::pair<dev_t, ino_t>> files_;
};

// The names of one entry: the stem B, else B_2, B_3, ... until the working
// copy name is free, the result is no source of the job and no earlier
// result of this run. `looked` gets every working copy name asked about.
PictureNames ChooseNames(const std::string& folder, const std::string& source, const SourceSet& sources,
                         const std::set<std::string>& resultsOfThisRun, std::vector<std::string>* looked) {
    const std::string stem = StemOf(source);
    PictureNames names = NamesForStem(folder, stem);
    std::error_code ec;
    for (int n = 2;; ++n) {
        if (looked) looked->push_back(names.workingCopy);
        if (!fs::exists(names.workingCopy, ec) && !sources.Holds(names.result) &&
            resultsOfThisRun.count(names.result) == 0)
            return names;
        names = NamesForStem(folder, stem + "_" + std::to_string(n));
    }
}

struct EntryWork {
    bool ok = true;
    std::string error;
};

// Copies or converts the source into the working copy and compresses that
// into `target` (which CompressPicture writes whole, round after round).
EntryWork CompressEntry(const std::string& source, const PictureNames& names, const std::string& target,
                        const CompressionSettings& settings) {
    std::error_code ec;
    const std::string extension = ExtensionLower(source);
    if (extension == ".jpg" || extension == ".jpeg")
        fs::copy_file(source, names.workingCopy, fs::copy_options::skip_existing, ec);
    else
        ConvertToJpeg(source, names.workingCopy);
    EntryWork work;
    work.ok = CompressPicture(names.workingCopy, target, settings.width, settings.height, settings.quality,
                              settings.gray, settings.maxSize, work.error);
    return work;
}

// The serial run: one entry after the other on the calling thread.
CompressionOutcome CompressOneByOne(const std::vector<std::string>& sources,
                                    const CompressionSettings& settings, Progress* progress) {
    CompressionOutcome outcome;
    const SourceSet sourceSet(sources);
    std::set<std::string> resultsOfThisRun;
    std::error_code ec;
    for (size_t i = 0; i < sources.size(); ++i) {
        const PictureNames names =
            ChooseNames(settings.folder, sources[i], sourceSet, resultsOfThisRun, nullptr);
        resultsOfThisRun.insert(names.result);
        // The result replaces whatever has its name, also when none comes about.
        fs::remove(names.result, ec);
        EntryWork work = CompressEntry(sources[i], names, names.result, settings);
        if (!work.ok) {
            fs::remove(names.workingCopy, ec);
            outcome.ok = false;
            outcome.error = work.error;
            return outcome;
        }
        outcome.results.push_back(names.result);
        if (progress) progress->SetValue(int(i) + 1);
    }
    return outcome;
}

// A new empty file beside `result` that no working copy or result can be
// named like, made with the mode a plain new file gets.
std::string ReserveHiddenResult(const std::string& result) {
    const std::string folder = folio::paths::Folder(result);
    const std::string base =
        "." + folio::paths::FileName(result) + ".partial-" + std::to_string(::getpid()) + "-";
    for (unsigned n = 0;; ++n) {
        const std::string path = folio::paths::Join(folder, base + std::to_string(n));
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // A folder that cannot be written fails the write itself, as serially.
        if (errno != EEXIST || n >= 1000) return path;
    }
}

// One entry in the works: its names, where its result is written, and the
// work itself. Dropped before it was landed, it waits for the work and
// removes what the work made (an entry thrown away).
class EntryInFlight {
  public:
    EntryInFlight(size_t index, PictureNames names, const std::string& source,
                  const CompressionSettings& settings)
        : index_(index), names_(std::move(names)), hidden_(ReserveHiddenResult(names_.result)) {
        auto run = [source, names = names_, hidden = hidden_, settings] {
            return CompressEntry(source, names, hidden, settings);
        };
        try {
            work_ = std::async(std::launch::async, run);
        } catch (const std::system_error&) {
            work_ = std::async(std::launch::deferred, run);  // no thread to be had: it runs when landed
        }
    }
    EntryInFlight(const EntryInFlight&) = delete;
    EntryInFlight& operator=(const EntryInFlight&) = delete;
    ~EntryInFlight() {
        if (work_.valid() && work_.wait_for(std::chrono::seconds(0)) != std::future_status::deferred) {
            work_.wait();
            folio::files::RemoveQuietly(names_.workingCopy);
        }
        folio::files::RemoveQuietly(hidden_);
    }

    const PictureNames& names() const { return names_; }

    // True when `path` is a file this entry makes or removes.
    bool Touches(const std::string& path) const {
        const std::string spelling = Spelling(path);
        return spelling == Spelling(names_.workingCopy) || spelling == Spelling(names_.result);
    }

    // Waits for the work and puts its result in place; false with the
    // entry's error when it failed (the old file of the result's name is
    // gone then too, as in the serial run).
    bool Land(std::string& error) {
        EntryWork work;
        try {
            work = work_.get();
        } catch (...) {
            // The work's exception goes to the caller; its files go with it.
            folio::files::RemoveQuietly(names_.workingCopy);
            folio::files::RemoveQuietly(hidden_);
            throw;
        }
        std::error_code ec;
        fs::remove(names_.result, ec);
        if (!work.ok) {
            folio::files::RemoveQuietly(names_.workingCopy);
            folio::files::RemoveQuietly(hidden_);
            error = ReplaceHidden(work.error);
            return false;
        }
        if (fs::file_size(hidden_, ec) == 0 || ec) {  // no working copy came about: nothing to put in place
            folio::files::RemoveQuietly(hidden_);
            return true;
        }
        fs::rename(hidden_, names_.result, ec);
        if (ec) {
            folio::files::RemoveQuietly(hidden_);
            error = "Cannot write " + names_.result;
            return false;
        }
        return true;
    }

    size_t index() const { return index_; }

  private:
    // Messages name the result, never the hidden file it was written to.
    std::string ReplaceHidden(std::string text) const {
        for (size_t at = text.find(hidden_); at != std::string::npos; at = text.find(hidden_, at))
            text.replace(at, hidden_.size(), names_.result);
        return text;
    }

    size_t index_;
    PictureNames names_;
    std::string hidden_;
    std::future<EntryWork> work_;
};

// Two at once: entry i + 1 is started as soon as its names are decided,
// while entry i is still being worked on.
CompressionOutcome CompressTwoAtOnce(const std::vector<std::string>& sources,
                                     const CompressionSettings& settings, Progress* progress) {
    CompressionOutcome outcome;
    const SourceSet sourceSet(sources);
    std::set<std::string> resultsOfThisRun;
    std::unique_ptr<EntryInFlight> flying;

    auto land = [&](EntryInFlight& entry) {
        std::string error;
        if (!entry.Land(error)) {
            outcome.ok = false;
            outcome.error = error;
            return false;
        }
        outcome.results.push_back(entry.names().result);
        if (progress) progress->SetValue(int(entry.index()) + 1);
        return true;
    };

    for (size_t i = 0; i < sources.size(); ++i) {
        std::vector<std::string> looked;
        PictureNames names = ChooseNames(settings.folder, sources[i], sourceSet, resultsOfThisRun, &looked);
        looked.push_back(names.result);
        looked.push_back(sources[i]);
        bool touches = false;
        for (const std::string& path : looked) touches = touches || (flying && flying->Touches(path));
        if (touches) {
            // The decision saw a file of the entry in flight: it is finished
            // first, and the names decided as the serial run would.
            const bool landed = land(*flying);
            flying.reset();
            if (!landed) return outcome;
            names = ChooseNames(settings.folder, sources[i], sourceSet, resultsOfThisRun, nullptr);
        }
        resultsOfThisRun.insert(names.result);
        auto next = std::make_unique<EntryInFlight>(i, std::move(names), sources[i], settings);
        if (flying) {
            const bool landed = land(*flying);
            flying.reset();
            if (!landed) return outcome;  // `next` is thrown away as it goes
        }
        flying = std::move(next);
    }
    if (flying) {
        land(*flying);
        flying.reset();
    }
    return outcome;
}

}  // namespace

CompressionOutcome CompressALlPic(const std::vector<std::string>& sources,
                                  const CompressionSettings& settings, Progress* progress, int atOnce) {
    if (progress) progress->Start(int(sources.size()));
    std::error_code ec;
    if (!fs::exists(settings.folder, ec)) fs::create_directory(settings.folder, ec);
    return atOnce >= 2 ? CompressTwoAtOnce(sources, settings, progress)
                       : CompressOneByOne(sources, settings, progress);
}

CompressionOutcome CompressALlPic(const std::vector<std::string>& sources,
                                  const CompressionSettings& settings, Progress* progress) {
    return CompressALlPic(sources, settings, progress, folio::UsableCores() >= 2 ? 2 : 1);
}

}  // namespace picdesk
