#pragma once
// Work on many items shared among the machine's cores.

#include <QThread>

#include <algorithm>
#include <thread>
#include <vector>

// Runs work(from, to) over [0, n) split among the machine's cores; small
// jobs stay on the calling thread. work may read what is shared, and write
// only what its own range owns.
template<class Work>
void inParallel(size_t n, const Work &work)
{
    const size_t threads = size_t(std::clamp(QThread::idealThreadCount(), 1, 4));
    if (threads == 1 || n < 4096) {
        work(size_t(0), n);
        return;
    }
    const size_t step = (n + threads - 1) / threads;
    std::vector<std::thread> others;
    for (size_t from = step; from < n; from += step)
        others.emplace_back([&work, from, to = std::min(n, from + step)] { work(from, to); });
    work(size_t(0), std::min(n, step));
    for (std::thread &t : others)
        t.join();
}
