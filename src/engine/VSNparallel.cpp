// VSNparallel.cpp - a pool of standard threads taking chunks from a counter.
#include "engine/VSNparallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vestrane {

unsigned HardwareJobs() noexcept { return std::max(1u, std::thread::hardware_concurrency()); }

void ParallelChunks(std::size_t count, std::size_t chunk, unsigned jobs,
                    const std::function<void(std::size_t, std::size_t)>& work) {
  if (count == 0) return;
  chunk = std::max<std::size_t>(chunk, 1);
  const std::size_t chunks = (count + chunk - 1) / chunk;
  const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(std::max(jobs, 1u), chunks));
  if (threads == 1) {
    for (std::size_t begin = 0; begin < count; begin += chunk) work(begin, std::min(count, begin + chunk));
    return;
  }

  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr error;
  std::mutex errorLock;
  const auto run = [&] {
    for (;;) {
      const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= chunks || failed.load(std::memory_order_relaxed)) return;
      try {
        work(i * chunk, std::min(count, (i + 1) * chunk));
      } catch (...) {
        std::lock_guard<std::mutex> guard(errorLock);
        if (!error) error = std::current_exception();
        failed.store(true, std::memory_order_relaxed);
        return;
      }
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(threads - 1);
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(run);
  run();
  for (std::thread& thread : pool) thread.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace vestrane
