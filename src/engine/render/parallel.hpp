// Runs independent pieces of start-up work (glyph fields, icon cells) on several threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace engine::render {

// Calls work(i) once for every i in [0, count), spread over up to `maxThreads` threads (the calling
// one included); returns when all are done. `work` must not touch what another index touches.
template <class Work>
void parallelFor(int count, Work&& work, int maxThreads = 8) {
    const int hw = int(std::max(1u, std::thread::hardware_concurrency()));
    const int threads = std::clamp(std::min(hw, maxThreads), 1, std::max(1, count));
    std::atomic<int> next{0};
    auto drain = [&] {
        for (int i = next++; i < count; i = next++) work(i);
    };
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(threads - 1));
    for (int t = 1; t < threads; ++t) helpers.emplace_back(drain);
    drain();
    for (std::thread& t : helpers) t.join();
}

}  // namespace engine::render
