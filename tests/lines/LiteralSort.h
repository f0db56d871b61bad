// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The line list's sort exactly as defined, for tests to compare with: one
// thread, no budget, no fallback. The nested run of the left part is a
// frame on an explicit stack rather than a call, so that the worst case
// (n nested runs) needs no deep call stack; the steps are the same.
//
//   std::vector<std::string> v = {"a", "A", "a"};
//   LiteralSort(v, CompareNoCase);  // a, A, a: exchanges 0 with 2, 1 with 1

#include <cstdint>
#include <utility>
#include <vector>

namespace kelvaro {

template <class T, class Compare>
void LiteralSort(std::vector<T>& a, Compare cmp) {
  if (a.size() < 2) return;
  struct Frame {
    std::int64_t first, last;
  };
  std::vector<Frame> frames = {{0, static_cast<std::int64_t>(a.size()) - 1}};
  const auto at = [&](std::int64_t i) -> T& { return a[static_cast<std::size_t>(i)]; };
  while (!frames.empty()) {
    const Frame range = frames.back();
    std::int64_t up = range.first, down = range.last;
    const T pivot = at((range.first + range.last) / 2);
    do {
      while (cmp(at(up), pivot) < 0) ++up;
      while (cmp(at(down), pivot) > 0) --down;
      if (up <= down) {
        std::swap(at(up), at(down));
        ++up;
        --down;
      }
    } while (up <= down);
    // The loop goes on with the right part once the nested run is done.
    if (up < range.last)
      frames.back().first = up;
    else
      frames.pop_back();
    if (range.first < down) frames.push_back({range.first, down});
  }
}

}  // namespace kelvaro
