// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/ThreadPool.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace kelvaro {
namespace {

// One call of RunParts: whoever is free takes the next part.
struct Job {
  const std::function<void(unsigned)>* work;
  unsigned parts;
  std::atomic<unsigned> next{0};
  std::mutex mutex;
  std::condition_variable ended;
  unsigned done = 0;  // guarded by mutex
  std::vector<std::exception_ptr> errors;

  // Runs parts until none is left; false when there was none to take.
  bool runSome() {
    bool ran = false;
    for (unsigned part; (part = next.fetch_add(1)) < parts;) {
      ran = true;
      try {
        (*work)(part);
      } catch (...) {
        errors[part] = std::current_exception();
      }
      const std::lock_guard lock(mutex);
      if (++done == parts) ended.notify_all();
    }
    return ran;
  }
};

// Threads that wait for jobs, started once and kept: a sort calls RunParts
// several times, and starting fifteen threads each time costs more than
// some of the parts. Jobs may nest (a part may call RunParts); the caller of
// a job always takes parts itself, so a job never waits for a part that
// nobody has taken.
class Pool {
 public:
  static Pool& get() {
    static std::once_flag atfork;
    std::call_once(atfork, [] { ::pthread_atfork(nullptr, nullptr, [] { current_ = nullptr; }); });
    Pool* pool = current_.load();
    if (pool != nullptr) return *pool;
    const std::lock_guard lock(creation_);
    if (current_ == nullptr) current_ = new Pool();  // kept for the process's life
    return *current_;
  }

  void run(unsigned parts, const std::function<void(unsigned)>& work) {
    const auto job = std::make_shared<Job>();
    job->work = &work;
    job->parts = parts;
    job->errors.resize(parts);
    if (workers_ > 0) {
      {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(job);
      }
      wake_.notify_all();
    }
    job->runSome();
    // The errors move out of the job: a worker may still hold the job
    // after this returns, and must not be the one that frees them.
    std::vector<std::exception_ptr> errors;
    {
      std::unique_lock lock(job->mutex);
      job->ended.wait(lock, [&] { return job->done == parts; });
      errors = std::move(job->errors);
    }
    if (workers_ > 0) {
      const std::lock_guard lock(mutex_);
      for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
        if (*it == job) {
          jobs_.erase(it);
          break;
        }
      }
    }
    for (const std::exception_ptr& e : errors)
      if (e) std::rethrow_exception(e);
  }

 private:
  Pool() {
    const unsigned wanted = AvailableCores() - 1;
    for (unsigned i = 0; i < wanted; ++i) {
      try {
        std::thread([this] { serve(); }).detach();
        ++workers_;
      } catch (const std::system_error&) {
        break;  // fewer threads; callers run the rest themselves
      }
    }
  }

  void serve() {
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] {
          for (const auto& j : jobs_)
            if (j->next.load() < j->parts) return true;
          return false;
        });
        for (const auto& j : jobs_) {
          if (j->next.load() < j->parts) {
            job = j;
            break;
          }
        }
      }
      if (job) job->runSome();
    }
  }

  static inline std::atomic<Pool*> current_{nullptr};
  static inline std::mutex creation_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Job>> jobs_;
  unsigned workers_ = 0;
};

}  // namespace

unsigned AvailableCores() {
  // The mask may be wider than cpu_set_t on machines with many processors.
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 4) {
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    const auto free = [](cpu_set_t* s) { CPU_FREE(s); };
    const std::unique_ptr<cpu_set_t, decltype(free)> set(CPU_ALLOC(cpus), free);
    if (set == nullptr) break;
    CPU_ZERO_S(size, set.get());
    if (::sched_getaffinity(0, size, set.get()) == 0) {
      const int count = CPU_COUNT_S(size, set.get());
      return count > 0 ? static_cast<unsigned>(count) : 1u;
    }
    if (errno != EINVAL) break;
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1u;
}

void RunParts(unsigned parts, const std::function<void(unsigned part)>& work) {
  if (parts == 0) return;
  if (parts == 1) {
    work(0);
    return;
  }
  Pool::get().run(parts, work);
}

}  // namespace kelvaro
