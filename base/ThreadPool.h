// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every thread of the program: how many the process may use, running a
// fixed number of parts at once, and where each part of n items begins.
//
//   const unsigned parts = AvailableCores();
//   RunParts(parts, [&](unsigned part) {
//     const PartRange range = PartOf(items.size(), parts, part);
//     Build(range.begin, range.end);
//   });
//
// The parts run on threads kept for the life of the process (started on
// first use, one fewer than AvailableCores(); a child after fork starts its
// own) and on the calling thread, which takes parts too: a part may call
// RunParts again, and where fewer threads could start (a process limit) the
// calling thread runs more of the parts. Every part runs exactly once; the
// first exception of any part is rethrown once every part has ended.

#include <cstddef>
#include <functional>

namespace kelvaro {

// The processors in the process's affinity mask (at least 1): under
// `taskset -c 0` this is 1, however many the machine has.
unsigned AvailableCores();

void RunParts(unsigned parts, const std::function<void(unsigned part)>& work);

// Part p of n items cut into parts nearly equal runs: the first n % parts
// parts have one item more. PartOf(10, 3, 0) is [0, 4), PartOf(10, 3, 2) is
// [7, 10); the parts cover [0, n) in order, without gaps.
struct PartRange {
  std::size_t begin;
  std::size_t end;
};
constexpr std::size_t PartStart(std::size_t n, unsigned parts, unsigned p) {
  return n / parts * p + (p < n % parts ? p : n % parts);
}
constexpr PartRange PartOf(std::size_t n, unsigned parts, unsigned p) {
  return {PartStart(n, parts, p), PartStart(n, parts, p + 1)};
}

}  // namespace kelvaro
