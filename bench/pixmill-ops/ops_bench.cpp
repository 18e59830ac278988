// The page operations on a 2480 x 3508 colour page held in memory: rotate
// 30 degrees, gray scale, binarize, sharpen; each result is freed at once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "folio/dib.hpp"
#include "folio/handle.hpp"
#include "pixmill.h"

namespace {

// A page with a smooth background and dark bars, so binarization has work.
folio::UniqueHandle MakePage() {
    const int width = 2480, height = 3508;
    folio::UniqueHandle page(PXMCreateHandle(width, height, PXM_KIND_TRUECOLOR));
    folio::HandleLock lock(page.get());
    for (int r = 0; r < height; ++r) {
        uint8_t* row = lock.data() + folio::dib::RowOffset(24, width, r);
        for (int x = 0; x < width; ++x) {
            const bool bar = (r / 40) % 3 == 0 && x > 200 && x < 2200;
            row[3 * x] = bar ? 30 : uint8_t(200 + (x + r) % 50);
            row[3 * x + 1] = bar ? 30 : uint8_t(210 + x % 40);
            row[3 * x + 2] = bar ? 30 : uint8_t(220 + r % 30);
        }
    }
    return page;
}

const folio::UniqueHandle& Page() {
    static folio::UniqueHandle page = MakePage();
    return page;
}

template <class Operation>
void Run(benchmark::State& state, Operation operation) {
    const FolioHandle page = Page().get();
    for (auto _ : state) {
        folio::UniqueHandle result(operation(page));
        if (!result) state.SkipWithError(PXMGetLastErrorInfo());
        benchmark::DoNotOptimize(result.get());
    }
}

void Rotate30(benchmark::State& state) {
    Run(state, [](FolioHandle h) { return PXMImgRotate(h, 30.0f, 1); });
}
void GrayScale(benchmark::State& state) { Run(state, PXMImgGrayScale); }
void Binarize(benchmark::State& state) { Run(state, PXMImgUnicolor); }
void Sharpen(benchmark::State& state) {
    Run(state, [](FolioHandle h) { return PXMImgSharpen(h, 15); });
}
void Copy(benchmark::State& state) { Run(state, PXMCopyHandle); }  // the floor: one block copy

BENCHMARK(Rotate30)->Unit(benchmark::kMillisecond);
BENCHMARK(GrayScale)->Unit(benchmark::kMillisecond);
BENCHMARK(Binarize)->Unit(benchmark::kMillisecond);
BENCHMARK(Sharpen)->Unit(benchmark::kMillisecond);
BENCHMARK(Copy)->Unit(benchmark::kMillisecond);

}  // namespace
