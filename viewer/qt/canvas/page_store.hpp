// PageStore: the decoded pages a viewer holds, shared by its page canvases.
// At most `capacity` decoded pages (3: the previous, the current and the next)
// stay in memory, keyed by the bytes of their file, so a page shown again, or
// decoded ahead, is not decoded twice, whatever name its file has (the viewer
// deciphers every page into one and the same copy file).
//
// One worker thread decodes ahead: Prefetch hands it a file and a display
// size; it decodes the file through the kit (no image library and none of
// their process-wide texts) and also makes the smoothly scaled copy for that
// size, so showing the page later costs a read and a hash of its file.
#pragma once

#include <QImage>
#include <QSize>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace folio::view {

// The device-pixel size and quarter turns a page is drawn at, for the scaled copy.
struct ScaledView {
    QSize size;
    int turns = 0;
    bool operator==(const ScaledView&) const = default;
};

struct DecodedPage {
    uint64_t key = 0;
    QImage image;  // the picture as decoded, top-down
    // A smoothly scaled and turned copy made when it was decoded ahead.
    ScaledView scaledView;
    QImage scaled;
};

// What to scale a page decoded ahead to: the fit mode (0 window, 1 width,
// 2 height; anything else keeps no scaled copy) and the viewport in device pixels.
struct PrefetchHint {
    int fitMode = -1;
    QSize viewport;
};

class PageStore {
  public:
    explicit PageStore(size_t capacity = 3);
    ~PageStore();
    PageStore(const PageStore&) = delete;
    PageStore& operator=(const PageStore&) = delete;

    // The decoded page for the file's bytes: held already, being decoded
    // ahead (waits for it), or decoded now on the caller's thread. Null with
    // `error` set when the file is not a picture.
    std::shared_ptr<const DecodedPage> Obtain(const std::string& path, std::string& error);

    // Decodes the file ahead on the worker. A file handed over with
    // `removeAfter` is the store's and is removed once read. A newer request
    // replaces one still waiting.
    void Prefetch(const std::string& path, bool removeAfter, PrefetchHint hint);
    void SetPrefetching(bool on);
    bool Prefetching() const { return prefetching_; }

    // Waits until the worker has nothing left to do (tests, benchmarks).
    void WaitIdle();
    size_t HeldCount() const;
    bool Holds(const std::string& path) const;

  private:
    struct Job {
        std::string path;
        bool removeAfter = false;
        PrefetchHint hint;
    };

    static uint64_t KeyOf(const std::vector<uint8_t>& bytes);
    std::shared_ptr<DecodedPage> FindLocked(uint64_t key);
    void InsertLocked(std::shared_ptr<DecodedPage> page);
    void KeepScaledCopyOfLocked(const DecodedPage* shown);
    void MakeRoomLocked(size_t free);
    void Work();
    void RunJob(const Job& job);

    const size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // Least recently used first. Only the worker writes a page, before it is
    // held; afterwards only the thread that shows pages drops scaled copies.
    std::list<std::shared_ptr<DecodedPage>> held_;
    std::optional<Job> waiting_;
    std::optional<uint64_t> decoding_;  // the key the worker is decoding now
    bool busy_ = false;
    bool stopping_ = false;
    bool prefetching_ = true;
    std::thread worker_;
};

// Zoom in percent that fits a picture of `picture` pixels (already turned)
// into `viewport` device pixels: 0 window, 1 width, 2 height.
float FitZoom(QSize picture, QSize viewport, int fitMode);
// The device-pixel size of a picture (already turned) shown at `zoom` percent.
QSize ZoomedSize(QSize picture, float zoom);
// The picture turned by quarter turns and smoothly scaled to `view.size`.
QImage ScaledCopy(const QImage& image, const ScaledView& view);

}  // namespace folio::view
