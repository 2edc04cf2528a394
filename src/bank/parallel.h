// Work split over threads: the bank's files written and compared in
// parts at once, which one thread would do one after the other.
#pragma once

#include <cstddef>
#include <functional>

// Runs work(i) for every i below n, on at most threads threads, the
// calling one among them; work is called for each i once, from any of
// them.  Where no thread can be made the calling one does the rest.
void in_parallel(std::size_t n, unsigned threads, const std::function<void(std::size_t)>& work);
