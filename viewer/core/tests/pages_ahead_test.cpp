// Pages prepared one ahead on a second thread: the order the steps come in,
// the overlap, the end of a run on a failure, and the page copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "fakes.hpp"
#include "viewer/pages_ahead.hpp"

namespace folio::viewer {
namespace {
using namespace testing;

// A scripted run: every prepare writes its page's copy file; the log keeps
// the steps in the order they happened.
struct ScriptedRun {
    // Keeps only the write steps, which start with "w"; prepare steps start with "p".
    std::vector<std::string> Writes() {
        std::vector<std::string> writes;
        for (const std::string& step : log)
            if (step[0] == 'w') writes.push_back(step);
        return writes;
    }

    TempFolder temp;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> log;
    std::vector<int> prepareStarted;
    int stopAt = -1;  // write(stopAt) returns false
    // Index of the page whose prepare throws std::runtime_error; -1 means none.
    int throwInPrepare = -1;

    // Appends under the mutex and wakes any write waiting on `changed`, because prepares may run
    // on another thread.
    void Note(const std::string& step) {
        std::lock_guard<std::mutex> lock(mutex);
        log.push_back(step);
        changed.notify_all();
    }
    // PageCopyPath alternates between two names, so pages k and k+2 share one copy path.
    std::string Copy(int k) { return PageCopyPath(temp / "doc", k, "tif"); }

    PreparePageFn Prepare() {
        // The start is recorded before any throw, so a failing prepare still shows up in
        // prepareStarted.
        return [this](int k) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                prepareStarted.push_back(k);
                changed.notify_all();
            }
            if (k == throwInPrepare) throw std::runtime_error("prepare failed");
            PreparedPage page;
            page.copy = Copy(k);
            WriteFile(page.copy, "page " + std::to_string(k));
            page.decrypted = 0;
            Note("p" + std::to_string(k));
            return page;
        };
    }
    // Each write waits (boundedly) for the next page's preparation to start,
    // so an overlapping run shows it in `overlapped`.
    WritePageFn Write(int count, std::vector<bool>* overlapped) {
        return [this, count, overlapped](int k, PreparedPage& page) {
            // Because the copy names alternate, this check fails if page k+2 was prepared over
            // this file before page k was written.
            EXPECT_EQ(ReadFile(page.copy), "page " + std::to_string(k));
            if (overlapped != nullptr && k + 1 < count) {
                std::unique_lock<std::mutex> lock(mutex);
                // The wait is bounded: a run that never overlaps records false after ten seconds
                // instead of hanging.
                const bool started = changed.wait_for(lock, std::chrono::seconds(10), [&] {
                    return std::find(prepareStarted.begin(), prepareStarted.end(), k + 1) !=
                           prepareStarted.end();
                });
                overlapped->push_back(started);
            }
            Note("w" + std::to_string(k));
            // Returning false at stopAt tells WritePagesAhead to end the run.
            return k != stopAt;
        };
    }
};

TEST(PagesAhead, NextPageIsPreparedWhileThePageIsWrittenAndWritesStayInOrder) {
    ScriptedRun run;
    std::vector<bool> overlapped;
    // With ahead on, every write except the last sees the next page's prepare begin. Writes still
    // come in page order, and the run removes every copy.
    EXPECT_TRUE(WritePagesAhead(4, run.Prepare(), run.Write(4, &overlapped), true));
    EXPECT_EQ(overlapped, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(run.Writes(), (std::vector<std::string>{"w0", "w1", "w2", "w3"}));
    for (int k = 0; k < 4; ++k) EXPECT_FALSE(Exists(run.Copy(k))) << k;  // every copy removed
}

TEST(PagesAhead, OneThreadTakesTurns) {
    ScriptedRun run;
    EXPECT_TRUE(WritePagesAhead(3, run.Prepare(), run.Write(3, nullptr), false));
    // With ahead off, prepare and write alternate strictly on one thread. A count of zero still
    // returns true.
    EXPECT_EQ(run.log, (std::vector<std::string>{"p0", "w0", "p1", "w1", "p2", "w2"}));
    EXPECT_TRUE(WritePagesAhead(0, run.Prepare(), run.Write(0, nullptr), true));
}

TEST(PagesAhead, AFailedWriteEndsTheRunAndThePagePreparedAheadLeavesNothing) {
    for (bool ahead : {true, false}) {
        ScriptedRun run;
        run.stopAt = 1;
        // A write returning false at page 1 ends the run with false. When preparing ahead, page 2
        // has already started, and its copy is discarded as well.
        EXPECT_FALSE(WritePagesAhead(5, run.Prepare(), run.Write(5, nullptr), ahead));
        EXPECT_EQ(run.Writes(), (std::vector<std::string>{"w0", "w1"}));
        EXPECT_EQ(run.prepareStarted, ahead ? (std::vector<int>{0, 1, 2}) : (std::vector<int>{0, 1}));
        for (int k = 0; k < 5; ++k) EXPECT_FALSE(Exists(run.Copy(k))) << k << " ahead " << ahead;
    }
}

TEST(PagesAhead, AFailureWhilePreparingComesOutAtThatPagesTurn) {
    for (bool ahead : {true, false}) {
        ScriptedRun run;
        run.throwInPrepare = 2;
        // A throw in page 2's prepare surfaces only after pages 0 and 1 are written, in both
        // modes. Their copies are gone by then.
        EXPECT_THROW(WritePagesAhead(4, run.Prepare(), run.Write(4, nullptr), ahead), std::runtime_error);
        EXPECT_EQ(run.Writes(), (std::vector<std::string>{"w0", "w1"}));  // pages 0 and 1 written first
        EXPECT_FALSE(Exists(run.Copy(0)) || Exists(run.Copy(1)));
    }
    // A page prepared ahead of a write that throws is discarded as well.
    ScriptedRun run;
    auto write = [](int k, PreparedPage&) -> bool {
        if (k == 0) throw std::runtime_error("write failed");
        return true;
    };
    // Page 0's write throws while page 1 is being prepared ahead, and both copies must be removed.
    EXPECT_THROW(WritePagesAhead(3, run.Prepare(), write, true), std::runtime_error);
    EXPECT_FALSE(Exists(run.Copy(0)) || Exists(run.Copy(1)));
}

TEST(PagesAhead, CopyNamesAlternate) {
    // Even pages use <base>_temp and odd pages <base>_temp1, each with the given extension.
    EXPECT_EQ(PageCopyPath("/t/4711", 0, "tif"), "/t/4711_temp.tif");
    EXPECT_EQ(PageCopyPath("/t/4711", 1, "jpg"), "/t/4711_temp1.jpg");
    EXPECT_EQ(PageCopyPath("/t/4711", 2, "tif"), "/t/4711_temp.tif");
}

TEST(PreparePage, DeciphersThenStampsAndKeepsWhatWentWrong) {
    TempFolder temp;
    FakeLibraries fake;
    const ImageLibraries libraries = fake.Make();
    WritePictureFile(temp / "page.tif", 8, 6, 24, 100);
    WritePictureFile(temp / "mark.jpg", 4, 2, 24, 255);

    // With a readable watermark, the page is deciphered (decrypted 0) and stamped into the copy.
    PreparedPage stamped = PreparePage(libraries, temp / "page.tif", temp / "copy.tif", temp / "mark.jpg");
    EXPECT_EQ(stamped.decrypted, 0);
    EXPECT_TRUE(stamped.stamped);
    EXPECT_EQ(stamped.copy, temp / "copy.tif");
    EXPECT_TRUE(Exists(temp / "copy.tif"));

    // A missing watermark file leaves the page unstamped, but it does not count as a blend error.
    PreparedPage unmarked = PreparePage(libraries, temp / "page.tif", temp / "copy.tif", temp / "none.jpg");
    EXPECT_EQ(unmarked.decrypted, 0);
    EXPECT_FALSE(unmarked.stamped);
    EXPECT_EQ(unmarked.blendError, BlendError::None);

    fake.failDecrypt.insert(temp / "page.tif");
    // A refused decipher gives -102 and no stamp.
    PreparedPage refused = PreparePage(libraries, temp / "page.tif", temp / "copy.tif", temp / "mark.jpg");
    EXPECT_EQ(refused.decrypted, -102);
    EXPECT_FALSE(refused.stamped);

    // Empty ImageLibraries give the same -102.
    EXPECT_EQ(PreparePage(ImageLibraries{}, temp / "page.tif", temp / "c.tif", temp / "mark.jpg").decrypted,
              -102);
    // Discarding clears stamped and deletes the copy file.
    DiscardPreparedPage(stamped);
    EXPECT_FALSE(stamped.stamped);
    EXPECT_FALSE(Exists(temp / "copy.tif"));
}

}  // namespace
}  // namespace folio::viewer
