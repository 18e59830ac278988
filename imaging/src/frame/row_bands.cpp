/*
 * Runs a row loop as one or more bands on separate threads. The band count comes from a
 * process-wide pixel threshold and the number of usable cores.
 */
#include "frame/row_bands.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "folio/cores.hpp"

namespace pixmill {
namespace {

// Relaxed order is enough here: each call reads the value once, and the value guards no other
// data.
std::atomic<uint64_t> threshold{kDefaultRowBandsThreshold};

int BandCount(int64_t units) {
    const int64_t wanted = std::clamp<int64_t>(folio::UsableCores(), 1, kMaxBands);
    return int(std::min<int64_t>(wanted, units));
}

}  // namespace

uint64_t RowBandsThreshold() { return threshold.load(std::memory_order_relaxed); }
void SetRowBandsThreshold(uint64_t pixels) { threshold.store(pixels, std::memory_order_relaxed); }

void ForRowBands(int64_t rows, uint64_t pixels, const std::function<void(int64_t, int64_t)>& band,
                 int64_t grain) {
    if (rows <= 0) return;
    grain = std::max<int64_t>(grain, 1);
    const int64_t units = (rows + grain - 1) / grain;
    const int bands = pixels >= RowBandsThreshold() ? BandCount(units) : 1;
    if (bands <= 1) {
        band(0, rows);
        return;
    }
    // Band i starts at units·i/bands grains. With 10 rows, grain 4 and 3 bands, units is 3 and the
    // starts are 0, 4 and 8, with the last band ending at 10.
    auto begin = [&](int i) { return std::min(rows, units * i / bands * grain); };

    std::vector<std::exception_ptr> errors(static_cast<size_t>(bands));
    auto run = [&](int i) {
        try {
            band(begin(i), begin(i + 1));
        } catch (...) {
            errors[size_t(i)] = std::current_exception();
        }
    };
    std::vector<std::jthread> helpers;
    helpers.reserve(size_t(bands - 1));
    int started = 1;
    for (; started < bands; ++started) {
        try {
            helpers.emplace_back(run, started);
        } catch (const std::system_error&) {
            break;  // no thread to be had: the rest runs here
        }
    }
    run(0);
    // Bands whose thread could not be started run here, in order, after band 0.
    for (int i = started; i < bands; ++i) run(i);
    helpers.clear();  // joins
    // Each band's error is kept in its own slot; once every thread is joined, the lowest-numbered
    // band's exception is rethrown.
    for (const std::exception_ptr& error : errors)
        if (error) std::rethrow_exception(error);
}

}  // namespace pixmill
