// VSNparallel.cpp - a pool of standard threads taking chunks from a counter.
//
// The threads are made when first needed and kept for the life of the
// process, so a run does not pay for starting and joining them (about a
// millisecond for a dozen threads, much of a short run).
#include "engine/VSNparallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace vestrane {
namespace {

// One call of ParallelChunks: the chunks still to take and the first error.
class TRun {
 public:
  TRun(std::size_t count, std::size_t chunk, const std::function<void(std::size_t, std::size_t)>& work)
      : count_(count), chunk_(chunk), chunks_((count + chunk - 1) / chunk), work_(work) {}

  // Takes chunks until none is left or one has failed.
  void Take() noexcept {
    for (;;) {
      const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
      if (i >= chunks_ || failed_.load(std::memory_order_relaxed)) return;
      try {
        work_(i * chunk_, std::min(count_, (i + 1) * chunk_));
      } catch (...) {
        const std::lock_guard<std::mutex> guard(errorLock_);
        if (!error_) error_ = std::current_exception();
        failed_.store(true, std::memory_order_relaxed);
        return;
      }
    }
  }

  void RethrowError() const {
    if (error_) std::rethrow_exception(error_);
  }

  // Pool threads working on this run; guarded by the pool's lock.
  unsigned Helping = 0;

 private:
  const std::size_t count_;
  const std::size_t chunk_;
  const std::size_t chunks_;
  const std::function<void(std::size_t, std::size_t)>& work_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> failed_{false};
  std::mutex errorLock_;
  std::exception_ptr error_;
};

// Threads that help with runs. A run asks for helpers by putting tickets in
// the queue; the calling thread takes chunks itself, and when no chunk is
// left it withdraws the tickets no thread has taken yet and waits only for
// the helpers that started. Runs from several threads at once, and runs
// within a chunk of another run, share the pool that way without waiting
// for each other.
class TPool {
 public:
  ~TPool() {
    {
      const std::lock_guard<std::mutex> guard(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  void Execute(TRun& run, unsigned helpers) {
    {
      const std::lock_guard<std::mutex> guard(lock_);
      // A thread the system refuses to start is one helper less: the calling
      // thread takes chunks itself, and tickets no thread takes are withdrawn.
      try {
        while (threads_.size() < helpers) threads_.emplace_back([this] { Serve(); });
      } catch (const std::system_error&) {
      }
      for (unsigned i = 0; i < helpers; ++i) tickets_.push_back(&run);
    }
    wake_.notify_all();
    run.Take();
    std::unique_lock<std::mutex> guard(lock_);
    tickets_.erase(std::remove(tickets_.begin(), tickets_.end(), &run), tickets_.end());
    finished_.wait(guard, [&] { return run.Helping == 0; });
  }

 private:
  void Serve() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
      wake_.wait(guard, [&] { return stop_ || !tickets_.empty(); });
      if (stop_) return;
      TRun* run = tickets_.front();
      tickets_.pop_front();
      ++run->Helping;
      guard.unlock();
      run->Take();
      guard.lock();
      if (--run->Helping == 0) finished_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;      // a ticket came, or the pool stops
  std::condition_variable finished_;  // a run lost its last helper
  std::deque<TRun*> tickets_;
  std::vector<std::thread> threads_;
  bool stop_ = false;
};

TPool& Pool() {
  static TPool pool;
  return pool;
}

}  // namespace

unsigned HardwareJobs() noexcept { return std::max(1u, std::thread::hardware_concurrency()); }

unsigned AvailableCores() noexcept {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  return HardwareJobs();
}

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
  TRun run(count, chunk, work);
  Pool().Execute(run, threads - 1);
  run.RethrowError();
}

}  // namespace vestrane
