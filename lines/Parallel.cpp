/*
 * Counts the processors the process may run on, and spreads numbered parts over new threads and
 * the caller. RunParts tries to start a thread for each part from 1 up, runs part 0 itself, then
 * takes on the parts that got no thread, and joins before it returns. Each part stores its
 * exception in its own slot, so no lock is needed; after the joins the lowest part's exception is
 * rethrown.
 */
#include "lines/Parallel.h"

#include <sched.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace kelvaro {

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
    // EINVAL means the mask was too small for the kernel, so one four times as wide is tried.
    if (errno != EINVAL) break;
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1u;
}

void RunParts(unsigned parts, const std::function<void(unsigned part)>& work) {
  if (parts == 0) return;
  std::vector<std::exception_ptr> errors(parts);
  const auto run = [&](unsigned part) {
    try {
      work(part);
    } catch (...) {
      errors[part] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(parts - 1);
  unsigned started = 1;
  for (; started < parts; ++started) {
    try {
      threads.emplace_back(run, started);
    } catch (const std::system_error&) {
      break;  // the rest runs here
    }
  }
  run(0);
  for (unsigned part = started; part < parts; ++part) run(part);
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : errors)
    if (e) std::rethrow_exception(e);
}

}  // namespace kelvaro
