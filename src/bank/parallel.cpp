// Work split over threads.
#include "bank/parallel.h"

#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

// Threads draw indices from one shared counter, so one that finishes early takes more; returns
// once the helpers are joined.
void in_parallel(std::size_t n, unsigned threads, const std::function<void(std::size_t)>& work)
{
    std::atomic<std::size_t> next{0};
    auto run = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < n;)
            work(i);
    };
    std::vector<std::thread> helpers;
    // Counts from 1 for the calling thread: threads 4 and n 3 start two helpers.
    for (unsigned t = 1; t < threads && t < n; ++t) {
        try {
            helpers.emplace_back(run);
        } catch (const std::system_error&) {
            break;
        }
    }
    run();
    for (std::thread& t : helpers)
        t.join();
}
