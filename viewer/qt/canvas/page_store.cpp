/*
 * Holds up to `capacity_` decoded pages in a least-recently-used list keyed by a hash of their
 * file bytes, guarded by one mutex and one condition variable shared by callers and a single
 * worker thread. Obtain reads the file, waits while the worker decodes the same key, then returns
 * a held page or decodes on the caller's thread and inserts it. Prefetch leaves one waiting job,
 * which Work takes and RunJob decodes, also making a scaled copy for the hinted fit. Each change
 * that a waiter depends on is followed by notify_all on `changed_`.
 */
#include "page_store.hpp"

#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string_view>

#include "page_decoder.hpp"
#include "shrink.hpp"

namespace folio::view {

// A capacity of at least 1 lets MakeRoomLocked(1) always leave room.
PageStore::PageStore(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {
    worker_ = std::thread([this] { Work(); });
}

PageStore::~PageStore() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // A waiting job never runs once stopping, so a file it owns is removed here.
        if (waiting_ && waiting_->removeAfter) std::remove(waiting_->path.c_str());
        waiting_.reset();
    }
    // The worker wakes, sees `stopping_` and returns, so join does not block for ever.
    changed_.notify_all();
    worker_.join();
}

uint64_t PageStore::KeyOf(const std::vector<uint8_t>& bytes) {
    std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The key depends only on the bytes and their length, so the same page under any file name
    // finds the same entry.
    return uint64_t(std::hash<std::string_view>{}(view)) ^ (uint64_t(bytes.size()) * 0x9E3779B97F4A7C15ull);
}

std::shared_ptr<DecodedPage> PageStore::FindLocked(uint64_t key) {
    for (auto it = held_.begin(); it != held_.end(); ++it) {
        if ((*it)->key != key) continue;
        std::shared_ptr<DecodedPage> page = *it;
        held_.erase(it);
        // Moving a found page to the back keeps the list least recently used first.
        held_.push_back(page);  // most recently used
        return page;
    }
    return nullptr;
}

void PageStore::MakeRoomLocked(size_t free) {
    while (!held_.empty() && held_.size() + free > capacity_) held_.pop_front();
}

// The scaled copy made ahead is for showing a page once; the other pages
// held give theirs up (it is made again if one of them is shown).
void PageStore::KeepScaledCopyOfLocked(const DecodedPage* shown) {
    for (const std::shared_ptr<DecodedPage>& page : held_)
        if (page.get() != shown) page->scaled = QImage();
}

void PageStore::InsertLocked(std::shared_ptr<DecodedPage> page) {
    MakeRoomLocked(1);
    held_.push_back(std::move(page));
}

std::shared_ptr<const DecodedPage> PageStore::Obtain(const std::string& path, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes)) {
        error = "file open error!";
        return nullptr;
    }
    const uint64_t key = KeyOf(bytes);
    {
        std::unique_lock lock(mutex_);
        // While the worker decodes this key, the caller waits for it instead of decoding the same
        // bytes again.
        changed_.wait(lock, [&] { return decoding_ != key; });
        if (auto page = FindLocked(key)) {
            KeepScaledCopyOfLocked(page.get());
            return page;
        }
        // Room before decoding, so that no more than the store's pages are ever alive.
        MakeRoomLocked(1);
    }
    auto page = std::make_shared<DecodedPage>();
    page->key = key;
    page->image = DecodePageBytes(path, bytes, error);
    // A failed decode inserts nothing; DecodePageBytes has set `error`.
    if (page->image.isNull()) return nullptr;
    std::lock_guard lock(mutex_);
    // A page decoded here has no scaled copy, and none of the held pages is shown, so all of them
    // drop theirs.
    KeepScaledCopyOfLocked(nullptr);
    InsertLocked(page);
    return page;
}

void PageStore::Prefetch(const std::string& path, bool removeAfter, PrefetchHint hint) {
    {
        std::lock_guard lock(mutex_);
        // With prefetching off or the store stopping, nothing is queued and an owned file is
        // removed at once.
        if (!prefetching_ || stopping_) {
            if (removeAfter) std::remove(path.c_str());
            return;
        }
        // Only one job waits; a file owned by the job it replaces is removed, as that job never
        // runs.
        if (waiting_ && waiting_->removeAfter) std::remove(waiting_->path.c_str());
        waiting_ = Job{path, removeAfter, hint};
    }
    changed_.notify_all();
}

void PageStore::SetPrefetching(bool on) {
    std::lock_guard lock(mutex_);
    prefetching_ = on;
}

void PageStore::WaitIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !waiting_ && !busy_; });
}

size_t PageStore::HeldCount() const {
    std::lock_guard lock(mutex_);
    return held_.size();
}

bool PageStore::Holds(const std::string& path) const {
    std::vector<uint8_t> bytes;
    // A file that cannot be read counts as not held.
    if (!ReadFileBytes(path, bytes)) return false;
    const uint64_t key = KeyOf(bytes);
    std::lock_guard lock(mutex_);
    return std::any_of(held_.begin(), held_.end(), [&](const auto& page) { return page->key == key; });
}

void PageStore::Work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            // Stopping wins over a waiting job.
            changed_.wait(lock, [&] { return stopping_ || waiting_.has_value(); });
            if (stopping_) return;
            job = std::move(*waiting_);
            waiting_.reset();
            // The job is taken and `busy_` set under one lock, so WaitIdle never sees both cleared
            // while a job runs.
            busy_ = true;
        }
        RunJob(job);
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
            // `decoding_` is cleared even when RunJob returned early, and the notify below wakes
            // Obtain callers waiting for this key.
            decoding_.reset();
        }
        changed_.notify_all();
    }
}

void PageStore::RunJob(const Job& job) {
    std::vector<uint8_t> bytes;
    const bool read = ReadFileBytes(job.path, bytes);
    const uint64_t key = read ? KeyOf(bytes) : 0;
    // Removes an owned file on every way out of RunJob, an unreadable one included.
    struct Remover {
        const Job& job;
        ~Remover() {
            if (job.removeAfter) std::remove(job.path.c_str());
        }
    } remover{job};
    if (!read) return;
    {
        std::lock_guard lock(mutex_);
        // A page already held needs no second decode.
        if (std::any_of(held_.begin(), held_.end(), [&](const auto& page) { return page->key == key; }))
            return;
        // Set before the lock is released, so an Obtain for the same bytes waits for this decode.
        decoding_ = key;
        MakeRoomLocked(1);
    }
    auto page = std::make_shared<DecodedPage>();
    page->key = key;
    std::string error;
    page->image = DecodePageBytes(job.path, bytes, error);
    // The file bytes are freed before the scaled copy is made, so both are not held at once.
    bytes = {};
    if (page->image.isNull()) return;
    // A scaled copy is made only for fit modes 0 to 2 with a viewport, and only when the page is
    // shrunk; it is unturned, as a new picture starts unturned.
    if (job.hint.fitMode >= 0 && job.hint.fitMode <= 2 && !job.hint.viewport.isEmpty()) {
        const float zoom = FitZoom(page->image.size(), job.hint.viewport, job.hint.fitMode);
        if (zoom <= 100.0f) {
            // A 2000 x 3000 picture fitted into a 1000 x 1000 window gives 50 by width and 33.3 by
            // height, so zoom 33.3 and a copy of 667 x 1000.
            page->scaledView = ScaledView{ZoomedSize(page->image.size(), zoom), 0};
            page->scaled = ScaledCopy(page->image, page->scaledView);
        }
    }
    std::lock_guard lock(mutex_);
    InsertLocked(std::move(page));
}

float FitZoom(QSize picture, QSize viewport, int fitMode) {
    // An empty picture or viewport leaves the zoom at 100.
    if (picture.isEmpty() || viewport.isEmpty()) return 100.0f;
    const float byWidth = 100.0f * float(viewport.width()) / float(picture.width());
    const float byHeight = 100.0f * float(viewport.height()) / float(picture.height());
    switch (fitMode) {
        case 1:
            return byWidth;
        case 2:
            return byHeight;
        default:
            return std::min(byWidth, byHeight);
    }
}

QSize ZoomedSize(QSize picture, float zoom) {
    auto side = [&](int pixels) {
        // Each side is rounded and kept between 1 and 2^20; 3 pixels at 10 percent rounds to 0 and
        // becomes 1.
        return int(std::clamp<double>(std::lround(double(pixels) * zoom / 100.0), 1.0, 1 << 20));
    };
    return QSize(side(picture.width()), side(picture.height()));
}

QImage ScaledCopy(const QImage& image, const ScaledView& view) {
    // Turns are brought into 0 to 3, so -1 becomes 3.
    const int turns = ((view.turns % 4) + 4) % 4;
    // For odd turns the picture is shrunk to the transposed size, so that after rotating it has
    // `view.size`.
    const QSize unturned = (turns % 2) ? view.size.transposed() : view.size;
    QImage scaled = ShrinkSmoothly(image, unturned);
    if (turns == 0) return scaled;
    return scaled.transformed(QTransform().rotate(90.0 * turns));
}

}  // namespace folio::view
