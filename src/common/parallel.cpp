// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kalvinor {

namespace {

std::atomic<int> requestedThreads{0};
thread_local bool insideChunk = false;

// One job at a time: the caller and the pool's threads take chunks from the job's counter. The
// threads live as long as the process so that a per-frame loop pays no thread start, and the
// caller waits for the chunks, not for every thread to wake: a thread that wakes late finds its
// job's chunks taken and goes back to sleep.
class Pool {
 public:
  static Pool& Instance() {
    static Pool pool;
    return pool;
  }

  void Run(int count, int grain, int threads, const std::function<void(int, int)>& body) {
    std::lock_guard<std::mutex> serial(runMutex_);
    Resize(threads - 1);
    auto job = std::make_shared<Job>();
    job->body = &body;
    job->count = count;
    job->grain = grain;
    job->chunks = (count + grain - 1) / grain;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = job;
      ++generation_;
    }
    wake_.notify_all();
    Work(*job);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return job->done.load() == job->chunks; });
    job_.reset();
    if (job->error) std::rethrow_exception(job->error);
  }

  ~Pool() { Resize(0); }

 private:
  struct Job {
    const std::function<void(int, int)>* body = nullptr;
    int count = 0, grain = 1, chunks = 0;
    std::atomic<int> next{0}, done{0};
    std::mutex errorMutex;
    std::exception_ptr error;
  };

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
    for (int k = 0; k < workers; ++k) workers_.emplace_back([this] { Loop(); });
  }

  void Loop() {
    unsigned long seen;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      seen = generation_;
    }
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
        job = job_;
      }
      if (job) Work(*job);
    }
  }

  // Takes the job's chunks until none is left.
  void Work(Job& job) {
    insideChunk = true;
    for (;;) {
      const int k = job.next.fetch_add(1);
      if (k >= job.chunks) break;
      const int begin = k * job.grain;
      try {
        (*job.body)(begin, std::min(job.count, begin + job.grain));
      } catch (...) {
        std::lock_guard<std::mutex> lock(job.errorMutex);
        if (!job.error) job.error = std::current_exception();
      }
      if (job.done.fetch_add(1) + 1 == job.chunks) {
        std::lock_guard<std::mutex> lock(mutex_);
        done_.notify_all();
      }
    }
    insideChunk = false;
  }

  std::mutex runMutex_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> workers_;
  std::shared_ptr<Job> job_;
  unsigned long generation_ = 0;
  bool stop_ = false;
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
