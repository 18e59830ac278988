// CompressALlPic: every entry of a PDF job becomes a result in the picture
// folder, two pictures at once when the process may use two cores.
//
// What a caller sees is what one picture after the other gives: the results
// in entry order, the same names, the same bytes, progress on the calling
// thread (SetValue(i + 1) once entry i is done, never for an entry after a
// failure), the run stopping at the first entry that fails with that entry's
// error, and the same files left in the folder. An entry's working copy (the
// JPEG file the compression reads: the source itself, or the source
// converted) is held in memory, not written to the folder; its name is kept
// free, as the naming rules want, and taken for a moment to learn whether the
// folder could hold it. Two at once keeps that so:
//
// - Two entries are worked on at once, each on a thread of its own; the
//   calling thread decides names, starts the next entry as soon as one of
//   the two ends, and puts ended entries in place in entry order (an entry
//   that ends early waits, holding only its result file, so a slow picture
//   does not hold the other core up; at most 8 entries are in flight).
// - Names are decided on the calling thread, in entry order, before the work
//   of an entry starts, while earlier entries may still be in flight. A
//   decision that looked at a file an entry in flight makes or removes (its
//   working copy's name, taken for a moment, or its result), or whose source
//   is one of them, is thrown
//   away: the entries in flight are put in place first and the names decided
//   again, so they are always the ones the serial run would choose.
// - An entry in flight writes its result into a hidden file of its own in the
//   picture folder ("." + result name + ".partial-N", a name no working copy
//   or result can have). The calling thread puts it in place once every
//   earlier entry is: the file that had the result's name is removed (as the
//   serial run does when the entry starts) and the new one renamed over it.
// - When an entry fails, the entries started after it are waited for and
//   thrown away: their hidden results are removed. A file that had one of their result names before the run
//   stays untouched, as in the serial run, which never reaches them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "compress.hpp"
#include "folio/cores.hpp"
#include "folio/files.hpp"
#include "folio/paths.hpp"
#include "jpeg_codec.hpp"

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

// True when the working copy's file could be made in the picture folder: its
// name is taken for a moment and given back. The copy itself stays in memory.
bool FolderTakesWorkingCopy(const std::string& workingCopy) {
    const int fd = ::open(workingCopy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(workingCopy.c_str());
    return true;
}

// Makes the entry's working copy in memory (the source's bytes for a JPEG
// source, else the source converted to JPEG) and compresses it into
// `target`. A working copy that cannot be made gives no result and no error,
// as a copy or conversion that fails: a source that cannot be opened or
// converted, or a picture folder that could not take the working copy's file
// (the run goes on, and the PDF build then fails on the missing picture).
EntryWork CompressEntry(const std::string& source, const PictureNames& names, const std::string& target,
                        const CompressionSettings& settings, CompressionBuffers& buffers) {
    EntryWork work;
    if (!FolderTakesWorkingCopy(names.workingCopy)) return work;
    const std::string extension = ExtensionLower(source);
    folio::files::UniqueFile file;
    JpegInput input;
    if (extension == ".jpg" || extension == ".jpeg") {
        std::error_code ec;
        if (!fs::is_regular_file(source, ec)) return work;
        switch (OpenJpegFile(source, names.workingCopy, buffers, file, input, work.error)) {
            case JpegOpen::kOpened:
                break;
            case JpegOpen::kCannotOpen:
                return work;
            case JpegOpen::kCannotRead:
                work.ok = false;
                return work;
        }
    } else if (ConvertToJpegBytes(source, buffers.converted)) {
        input.bytes = buffers.converted.data();
        input.size = buffers.converted.size();
    } else {
        return work;
    }
    work.ok = CompressWorkingCopy(input, buffers, target, settings, work.error);
    return work;
}

// The serial run: one entry after the other on the calling thread.
CompressionOutcome CompressOneByOne(const std::vector<std::string>& sources,
                                    const CompressionSettings& settings, Progress* progress) {
    CompressionOutcome outcome;
    const SourceSet sourceSet(sources);
    std::set<std::string> resultsOfThisRun;
    CompressionBuffers buffers;
    std::error_code ec;
    for (size_t i = 0; i < sources.size(); ++i) {
        const PictureNames names =
            ChooseNames(settings.folder, sources[i], sourceSet, resultsOfThisRun, nullptr);
        resultsOfThisRun.insert(names.result);
        // The result replaces whatever has its name, also when none comes about.
        fs::remove(names.result, ec);
        EntryWork work = CompressEntry(sources[i], names, names.result, settings, buffers);
        if (!work.ok) {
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

// Counts the entries whose work has ended, for a caller that waits for one
// of the two at work to end.
class WorkCounter {
  public:
    void Ended() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++ended_;
        }
        changed_.notify_all();
    }
    int ended() {
        std::lock_guard<std::mutex> lock(mutex_);
        return ended_;
    }
    // Waits until more than `seen` works have ended.
    void WaitBeyond(int seen) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return ended_ > seen; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int ended_ = 0;
};

// The buffers of the entries at work: an entry takes a set when its work
// starts and puts it back when it ends, so the two workers of a run reuse
// two sets from picture to picture.
class BufferShelf {
  public:
    std::unique_ptr<CompressionBuffers> Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (shelf_.empty()) return std::make_unique<CompressionBuffers>();
        std::unique_ptr<CompressionBuffers> buffers = std::move(shelf_.back());
        shelf_.pop_back();
        return buffers;
    }
    void PutBack(std::unique_ptr<CompressionBuffers> buffers) {
        std::lock_guard<std::mutex> lock(mutex_);
        shelf_.push_back(std::move(buffers));
    }

  private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<CompressionBuffers>> shelf_;
};

// One entry in the works: its names, where its result is written, and the
// work on a thread of its own (on the calling thread when no thread can be
// had). Dropped before it was landed, it waits for the work and removes what
// the work made (an entry thrown away).
class EntryInFlight {
  public:
    EntryInFlight(size_t index, PictureNames names, const std::string& source,
                  const CompressionSettings& settings, WorkCounter& counter, BufferShelf& shelf)
        : index_(index),
          names_(std::move(names)),
          hidden_(ReserveHiddenResult(names_.result)),
          task_([source, names = names_, hidden = hidden_, settings, &shelf] {
              std::unique_ptr<CompressionBuffers> buffers = shelf.Take();
              EntryWork work = CompressEntry(source, names, hidden, settings, *buffers);
              shelf.PutBack(std::move(buffers));
              return work;
          }),
          work_(task_.get_future()) {
        auto run = [this, &counter] {
            task_();  // keeps an exception of the work for Land
            counter.Ended();
        };
        try {
            thread_ = std::jthread(run);
        } catch (const std::system_error&) {
            run();
        }
    }
    EntryInFlight(const EntryInFlight&) = delete;
    EntryInFlight& operator=(const EntryInFlight&) = delete;
    ~EntryInFlight() {
        if (thread_.joinable()) thread_.join();
        folio::files::RemoveQuietly(hidden_);
    }

    const PictureNames& names() const { return names_; }
    size_t index() const { return index_; }
    bool Done() const { return work_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

    // True when `path` is a file this entry makes or removes.
    bool Touches(const std::string& path) const {
        const std::string spelling = Spelling(path);
        return spelling == Spelling(names_.workingCopy) || spelling == Spelling(names_.result);
    }

    // Waits for the work and puts its result in place; false with the
    // entry's error when it failed (the old file of the result's name is
    // gone then too, as in the serial run). An exception of the work goes to
    // the caller, and the entry's files with it.
    bool Land(std::string& error) {
        EntryWork work = work_.get();
        std::error_code ec;
        fs::remove(names_.result, ec);
        if (!work.ok) {
            error = ReplaceHidden(work.error);
            return false;
        }
        if (fs::file_size(hidden_, ec) == 0 || ec) return true;  // no working copy came about: no result
        fs::rename(hidden_, names_.result, ec);
        if (ec) {
            error = "Cannot write " + names_.result;
            return false;
        }
        return true;
    }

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
    std::packaged_task<EntryWork()> task_;
    std::future<EntryWork> work_;
    std::jthread thread_;
};

// Entries started and not yet put in place, at most this many (the finished
// ones hold nothing but their hidden result).
constexpr size_t kMaxEntriesInFlight = 8;

// Two at once: two entries are worked on while the calling thread decides the
// names of the next one, starts it as soon as one of the two has ended, and
// puts the ended ones in place in entry order.
CompressionOutcome CompressTwoAtOnce(const std::vector<std::string>& sources,
                                     const CompressionSettings& settings, Progress* progress) {
    CompressionOutcome outcome;
    const SourceSet sourceSet(sources);
    std::set<std::string> resultsOfThisRun;
    WorkCounter counter;  // outlives the entries, whose threads count on it
    BufferShelf shelf;    // the same
    std::deque<std::unique_ptr<EntryInFlight>> flying;
    int started = 0;

    // Puts the first entry in flight in place (waiting for it); false when it failed.
    auto landFirst = [&] {
        std::unique_ptr<EntryInFlight> entry = std::move(flying.front());
        flying.pop_front();
        std::string error;
        if (!entry->Land(error)) {
            outcome.ok = false;
            outcome.error = error;
            return false;
        }
        outcome.results.push_back(entry->names().result);
        if (progress) progress->SetValue(int(entry->index()) + 1);
        return true;
    };
    auto landEnded = [&] {
        while (!flying.empty() && flying.front()->Done())
            if (!landFirst()) return false;
        return true;
    };

    for (size_t i = 0; i < sources.size(); ++i) {
        std::vector<std::string> looked;
        PictureNames names = ChooseNames(settings.folder, sources[i], sourceSet, resultsOfThisRun, &looked);
        looked.push_back(names.result);
        looked.push_back(sources[i]);
        bool touches = false;
        for (const auto& entry : flying)
            for (const std::string& path : looked) touches = touches || entry->Touches(path);
        if (touches) {
            // The decision saw a file of an entry in flight: the entries in
            // flight are finished first, and the names decided as the serial
            // run would.
            while (!flying.empty())
                if (!landFirst()) return outcome;
            names = ChooseNames(settings.folder, sources[i], sourceSet, resultsOfThisRun, nullptr);
        }
        resultsOfThisRun.insert(names.result);
        // Two at work already (or many waiting to be put in place): wait
        // until one ends. Meanwhile ended entries are put in place when the
        // next one cannot start anyway, so the next entry always starts
        // before the progress reaches it.
        while (true) {
            const int ended = counter.ended();  // before the look at the entries: no end is missed
            size_t atWork = 0;
            for (const auto& entry : flying) atWork += entry->Done() ? 0 : 1;
            if (atWork < 2 && flying.size() < kMaxEntriesInFlight) break;
            if (flying.front()->Done() || flying.size() >= kMaxEntriesInFlight) {
                if (!landFirst()) return outcome;
                continue;
            }
            counter.WaitBeyond(ended);
        }
        flying.push_back(
            std::make_unique<EntryInFlight>(i, std::move(names), sources[i], settings, counter, shelf));
        ++started;
        if (!landEnded()) return outcome;
    }
    while (!flying.empty())
        if (!landFirst()) return outcome;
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
