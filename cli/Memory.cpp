// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Memory.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>

#include "base/ThreadPool.h"

namespace kelvaro::cli {
namespace {

constexpr std::uint64_t kUnknown = std::numeric_limits<std::uint64_t>::max();

std::uint64_t MemAvailable() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  std::uint64_t kb = 0;
  std::string unit;
  while (in >> key >> kb >> unit)
    if (key == "MemAvailable:") return kb * 1024;
  return kUnknown;
}

std::uint64_t ReadNumber(const std::string& path) {
  std::ifstream in(path);
  std::string word;
  if (!(in >> word) || word == "max") return kUnknown;
  try {
    return std::stoull(word);
  } catch (...) {
    return kUnknown;
  }
}

// The room under the memory limit of this process's cgroup, v2 or v1.
std::uint64_t CgroupRoom() {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  std::uint64_t room = kUnknown;
  while (std::getline(in, line)) {
    const auto first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    std::uint64_t limit = kUnknown, used = 0;
    if (controllers.empty()) {
      limit = ReadNumber("/sys/fs/cgroup" + path + "/memory.max");
      used = ReadNumber("/sys/fs/cgroup" + path + "/memory.current");
    } else if (controllers.find("memory") != std::string::npos) {
      limit = ReadNumber("/sys/fs/cgroup/memory" + path + "/memory.limit_in_bytes");
      used = ReadNumber("/sys/fs/cgroup/memory" + path + "/memory.usage_in_bytes");
    }
    if (limit == kUnknown) continue;
    if (used == kUnknown) used = 0;
    room = std::min(room, limit > used ? limit - used : 0);
  }
  return room;
}

bool AddressSpaceLimited() {
  rlimit limit{};
  return ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

// The address space the worker threads will map: a stack each, as big as
// RLIMIT_STACK (glibc's default for threads); their heaps share the main one.
std::uint64_t ThreadStacks() {
  rlimit stack{};
  std::uint64_t each = std::uint64_t{8} << 20;
  if (::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY) each = stack.rlim_cur;
  return (AvailableCores() - 1) * (each + (std::uint64_t{64} << 10));  // and a guard
}

std::uint64_t AddressSpaceRoom() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kUnknown;
  std::ifstream in("/proc/self/statm");
  std::uint64_t pages = 0;
  if (!(in >> pages)) return kUnknown;
  const std::uint64_t used = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) + ThreadStacks();
  const std::uint64_t cap = limit.rlim_cur;
  return cap > used ? cap - used : 0;
}

}  // namespace

void ShareHeapsUnderAddressLimit() {
  // Each thread's own heap reserves 64 MB of address space, which the limit
  // counts though hardly any of it is used.
  if (AddressSpaceLimited()) ::mallopt(M_ARENA_MAX, 1);
}

std::uint64_t AvailableMemory() { return std::min({MemAvailable(), CgroupRoom(), AddressSpaceRoom()}); }

std::uint64_t NeededFor(std::uint64_t inputBytes, bool unicode, bool check) {
  // Measured peaks: an 8-bit list takes about 6 times its size to sort
  // (bytes, UTF-16 text, lines, keys, result), a UTF-16 list about 3.5 times.
  // Worker threads and their heaps add a fixed part.
  const std::uint64_t tenths = check ? (unicode ? 25 : 35) : (unicode ? 40 : 65);
  return inputBytes / 10 * tenths + (64u << 20);
}

std::uint64_t NeededForUtf8(std::uint64_t inputBytes) {
  // Measured as above: a list sorted on its UTF-8 bytes peaks at about 3.4
  // times its size (bytes, line starts, key items, keys), with no decoded text.
  const std::uint64_t tenths = 42;
  return inputBytes / 10 * tenths + (64u << 20);
}

std::string FormatSize(std::uint64_t bytes) {
  char text[32];
  if (bytes >= 1000000000)
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
  else if (bytes >= 1000000)
    std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(bytes) / 1e6);
  else
    std::snprintf(text, sizeof text, "%.0f kB", static_cast<double>(bytes) / 1e3);
  return text;
}

}  // namespace kelvaro::cli
