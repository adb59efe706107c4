// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kalvinor {

namespace {

std::atomic<int> requestedThreads{0};
thread_local bool insideChunk = false;

// One job at a time: the caller and the pool's threads take chunks from a shared counter. The
// threads live as long as the process so that a per-frame loop pays no thread start.
class Pool {
 public:
  static Pool& Instance() {
    static Pool pool;
    return pool;
  }

  void Run(int count, int grain, int threads, const std::function<void(int, int)>& body) {
    std::lock_guard<std::mutex> job(jobMutex_);
    Resize(threads - 1);
    const int chunks = (count + grain - 1) / grain;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      body_ = &body;
      count_ = count;
      grain_ = grain;
      chunks_ = chunks;
      next_ = 0;
      busy_ = static_cast<int>(workers_.size());
      error_ = nullptr;
      ++generation_;
    }
    wake_.notify_all();
    Work();
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
    body_ = nullptr;
    if (error_) std::rethrow_exception(error_);
  }

  ~Pool() { Resize(0); }

 private:
  void Resize(int workers) {
    if (static_cast<int>(workers_.size()) == workers) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
    stop_ = false;
    seen_ = generation_;
    for (int k = 0; k < workers; ++k) workers_.emplace_back([this] { Loop(); });
  }

  void Loop() {
    unsigned long seen = seen_;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
      }
      Work();
      std::lock_guard<std::mutex> lock(mutex_);
      if (--busy_ == 0) done_.notify_all();
    }
  }

  // Takes chunks until none is left.
  void Work() {
    insideChunk = true;
    for (;;) {
      const int k = next_.fetch_add(1);
      if (k >= chunks_) break;
      const int begin = k * grain_;
      try {
        (*body_)(begin, std::min(count_, begin + grain_));
      } catch (...) {
        std::lock_guard<std::mutex> lock(errorMutex_);
        if (!error_) error_ = std::current_exception();
      }
    }
    insideChunk = false;
  }

  std::mutex jobMutex_;
  std::mutex mutex_;
  std::mutex errorMutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> workers_;
  const std::function<void(int, int)>* body_ = nullptr;
  int count_ = 0, grain_ = 1, chunks_ = 0, busy_ = 0;
  std::atomic<int> next_{0};
  unsigned long generation_ = 0, seen_ = 0;
  bool stop_ = false;
  std::exception_ptr error_;
};

}  // namespace

int HardwareThreads() {
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

int WorkerThreads() {
  const int requested = requestedThreads.load();
  return requested > 0 ? requested : HardwareThreads();
}

void SetWorkerThreads(int threads) {
  requestedThreads.store(std::max(0, threads));
}

void ParallelFor(int count, int grain, const std::function<void(int, int)>& body) {
  if (count <= 0) return;
  grain = std::max(1, grain);
  const int chunks = (count + grain - 1) / grain;
  const int threads = std::min(WorkerThreads(), chunks);
  if (threads <= 1 || insideChunk) {
    for (int begin = 0; begin < count; begin += grain) body(begin, std::min(count, begin + grain));
    return;
  }
  Pool::Instance().Run(count, grain, threads, body);
}

int BandGrain(int count) {
  return std::max(1, count / (4 * WorkerThreads()));
}

}  // namespace kalvinor
