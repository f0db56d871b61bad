// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The line list's quicksort: a middle-pivot Hoare partition whose exchange
// order is part of the contract, because it decides which equal lines end
// up next to each other.
//
//   QuickSortResult r = QuickSort(items.data(), n, [](const T& x, const T& p) {
//     return Compare(x, p);  // < 0, 0 or > 0; the pivot copy is second
//   });
//   QuickSort(items.data(), n, compare, QuickSortBudget(n), SortThreads(8));
//
// What differs from the textbook recursion without changing its result:
// - The ranges wait on an explicit stack, smaller part first, so the depth
//   stays below log2 n. Ranges are disjoint and each takes the same steps
//   whoever sorts it, so the order in which they are finished does not
//   matter, and with several threads a range of at least `grain` entries
//   goes to a queue that every thread takes work from. The comparison is
//   then called from several threads at once.
// - Every range has a budget of comparisons: the whole list gets
//   QuickSortBudget, which lets a list of up to kAlwaysExact entries take
//   the exact steps whatever its order, and a longer one as long as they
//   cost no more than max(3 n log2 n, kBudgetFloor). The parts of a range
//   share what is left of its budget after its pass in proportion to their
//   sizes. A range that starts with its budget spent, or that a long run of
//   lopsided splits has cost more than its own share (see kLopsidedLimit),
//   is finished by a merge sort: the order stays right, only lines that
//   compare equal may then stand in another arrangement. Both depend on
//   nothing but the range, so the same ranges fall back in every run, on
//   any number of threads.
// - The scans stop at the ends of their range, so an inconsistent comparison
//   (a failing collator) cannot read outside the list.

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "base/ThreadPool.h"

namespace kelvaro {

// Shuffled lists take about 1.3 n log2 n comparisons, sorted ones about
// n log2 n. The floor lets a hostile order of a long list run the exact
// steps for a while: 2e8 key comparisons take well under a second.
inline constexpr std::uint64_t kBudgetFactor = 3;
inline constexpr std::uint64_t kBudgetFloor = 200'000'000;
// Up to this many entries even the quadratic worst case (about n^2 / 2
// comparisons) stays within the floor, so such a list has no budget at all.
inline constexpr std::int64_t kAlwaysExact = 20000;
inline constexpr std::uint64_t kNoBudget = std::numeric_limits<std::int64_t>::max();

// kBudgetFactor n ceil(log2 n): what a range of n entries may spend on its
// own before a run of lopsided splits ends its exact steps.
inline std::uint64_t FairShare(std::int64_t n) {
  std::uint64_t log2 = 1;
  while ((std::int64_t{1} << log2) < n) ++log2;
  return kBudgetFactor * static_cast<std::uint64_t>(n) * log2;
}

inline std::uint64_t QuickSortBudget(std::int64_t n) {
  if (n <= kAlwaysExact) return kNoBudget;
  return std::max(FairShare(n), kBudgetFloor);
}

// Ranges shorter than this stay with the thread that made them: they are
// sorted sooner than another thread could be told about them.
inline constexpr std::int64_t kQuickSortGrain = 4096;

// A split of a range of more than kAlwaysExact entries is lopsided when
// one part keeps more than 31/32 of it. Shuffled and sorted lists almost
// never split so; a hostile order (an organ pipe, sorted lists one after
// the other, a list pasted twice) does it on every pass, a few entries per
// pass, on one thread. Once kLopsidedLimit or more such splits in a row
// have cost more than the FairShare of the range they led to, it falls
// back at once rather than spend the rest of the budget the same way.
inline constexpr int kLopsidedLimit = 6;

// How many threads a sort may use; the result never depends on it.
struct SortThreads {
  // count 0: the caller's choice (the line list's: every available core for
  // a long list); QuickSort itself then stays on the calling thread.
  // grain 0: kQuickSortGrain.
  constexpr SortThreads(unsigned threadCount = 0, std::int64_t rangeGrain = 0)
      : count(threadCount), grain(rangeGrain) {}
  unsigned count;
  std::int64_t grain;
};

struct QuickSortResult {
  std::uint64_t comparisons = 0;
  bool budgetExceeded = false;  // some range was finished by merge sort
};

namespace detail {

// A merge sort that touches only indexes inside [0, n), whatever the
// comparison answers. The first argument of every comparison is an entry of
// the list itself. Runs of 16 are sorted by insertion, then merged in pairs
// of runs twice as long each round; each merge depends on its two runs
// alone, so the merges of one round may run on several threads and the
// result is the same.
template <class T, class Compare>
void MergeSort(T* a, std::int64_t n, Compare& cmp, unsigned threads = 1) {
  constexpr std::int64_t kRun = 16;
  // Below this a long list's merges are not worth a thread.
  constexpr std::int64_t kThreadedMerge = 65536;
  const std::int64_t runs = (n + kRun - 1) / kRun;
  const auto partsFor = [&](std::int64_t jobs) {
    return n < kThreadedMerge ? 1u : static_cast<unsigned>(std::clamp<std::int64_t>(jobs, 1, threads));
  };
  const auto split = [](std::int64_t jobs, unsigned parts, unsigned part) {
    return static_cast<std::int64_t>(PartStart(static_cast<std::size_t>(jobs), parts, part));
  };
  const auto insertion = [&](std::int64_t firstRun, std::int64_t endRun) {
    for (std::int64_t lo = firstRun * kRun; lo < std::min(endRun * kRun, n); lo += kRun) {
      const std::int64_t hi = std::min(lo + kRun, n);
      for (std::int64_t i = lo + 1; i < hi; ++i)
        for (std::int64_t j = i; j > lo && cmp(a[j], a[j - 1]) < 0; --j) std::swap(a[j], a[j - 1]);
    }
  };
  {
    const unsigned parts = partsFor(runs);
    if (parts == 1)
      insertion(0, runs);
    else
      RunParts(parts, [&](unsigned p) { insertion(split(runs, parts, p), split(runs, parts, p + 1)); });
  }
  for (std::int64_t width = kRun; width < n; width *= 2) {
    const std::int64_t pairs = (n + 2 * width - 1) / (2 * width);
    const auto merge = [&](std::int64_t firstPair, std::int64_t endPair) {
      std::vector<T> left;
      for (std::int64_t pair = firstPair; pair < endPair; ++pair) {
        const std::int64_t lo = pair * 2 * width, mid = lo + width;
        if (mid >= n) continue;
        const std::int64_t hi = std::min(lo + 2 * width, n);
        if (!(cmp(a[mid], a[mid - 1]) < 0)) continue;  // already in order
        if (left.empty()) left.resize(static_cast<std::size_t>(width));
        std::move(a + lo, a + mid, left.begin());
        // k stays below j: the right run is read before it is overwritten.
        std::int64_t i = 0, j = mid, k = lo;
        while (i < width && j < hi) {
          if (cmp(a[j], left[static_cast<std::size_t>(i)]) < 0)
            a[k++] = std::move(a[j++]);
          else
            a[k++] = std::move(left[static_cast<std::size_t>(i++)]);
        }
        while (i < width) a[k++] = std::move(left[static_cast<std::size_t>(i++)]);
      }
    };
    const unsigned parts = partsFor(pairs);
    if (parts == 1)
      merge(0, pairs);
    else
      RunParts(parts, [&](unsigned p) { merge(split(pairs, parts, p), split(pairs, parts, p + 1)); });
  }
}

struct QuickRange {
  std::int64_t l, r;
  std::int64_t budget;   // below 0: spent
  int lopsided;          // lopsided splits in a row that led to this range
  std::uint64_t streak;  // the comparisons those splits cost
};

// rest * part / whole, rounded down, without overflow; -1 when rest is spent.
inline std::int64_t ShareOf(std::int64_t rest, std::int64_t part, std::int64_t whole) {
  if (rest < 0) return -1;
  if (whole <= 0) return 0;
  __extension__ using Wide = unsigned __int128;
  return static_cast<std::int64_t>(static_cast<Wide>(rest) * static_cast<Wide>(part) / static_cast<Wide>(whole));
}

struct RangeOutcome {
  std::uint64_t comparisons = 0;
  bool fellBack = false;
};

// Sorts one range and every range split from it, except those that hand()
// takes (it returns true for a range that someone else will sort).
// A range that falls back is merge sorted on up to `threads` threads.
template <class T, class Compare, class Hand>
void SortRange(T* a, QuickRange range, Compare& cmp, Hand& hand, std::vector<QuickRange>& pending,
               RangeOutcome& outcome, unsigned threads) {
  pending.clear();
  // A local count stays in a register; stores into the list cannot alias it.
  std::uint64_t used = 0;
  for (;;) {
    while (range.l < range.r) {
      const std::int64_t first = range.l, last = range.r;
      if (range.budget < 0 || (range.lopsided >= kLopsidedLimit && range.streak > FairShare(range.r - range.l + 1))) {
        outcome.fellBack = true;
        MergeSort(a + first, last - first + 1, cmp, threads);
        break;
      }
      std::int64_t up = first, down = last;
      const std::uint64_t before = used;
      const T pivot = a[first + (last - first) / 2];
      do {
        while (up < last && (++used, cmp(a[up], pivot) < 0)) ++up;
        while (down > first && (++used, cmp(a[down], pivot) > 0)) --down;
        if (up <= down) {
          std::swap(a[up], a[down]);
          ++up;
          --down;
        }
      } while (up <= down);
      const std::uint64_t cost = used - before;
      const std::int64_t rest = range.budget - static_cast<std::int64_t>(cost);
      const std::int64_t whole = last - first + 1;
      const bool left = first < down, right = up < last;
      const std::int64_t leftSize = left ? down - first + 1 : 0, rightSize = right ? last - up + 1 : 0;
      const bool lopsided = whole > kAlwaysExact && std::max(down - first + 1, last - up + 1) * 32 > whole * 31;
      const int streak = lopsided ? range.lopsided + 1 : 0;
      const std::uint64_t streakCost = lopsided ? range.streak + cost : 0;
      // The parts that go on share the rest; one alone takes all of it.
      const QuickRange leftPart{first, down, ShareOf(rest, leftSize, leftSize + rightSize), streak, streakCost};
      const QuickRange rightPart{up, last, ShareOf(rest, rightSize, leftSize + rightSize), streak, streakCost};
      if (left && right) {
        const bool leftSmaller = down - first < last - up;
        const QuickRange& waiting = leftSmaller ? rightPart : leftPart;
        if (!hand(waiting)) pending.push_back(waiting);
        range = leftSmaller ? leftPart : rightPart;
      } else if (left) {
        range = leftPart;
      } else if (right) {
        range = rightPart;
      } else {
        break;
      }
    }
    if (pending.empty()) break;
    range = pending.back();
    pending.pop_back();
  }
  outcome.comparisons += used;
}

}  // namespace detail

template <class T, class Compare>
QuickSortResult QuickSort(T* a, std::int64_t n, Compare cmp, std::uint64_t budget, SortThreads threads = {}) {
  QuickSortResult result;
  if (n < 2) return result;
  const detail::QuickRange whole{
      0, n - 1, static_cast<std::int64_t>(std::min<std::uint64_t>(budget, std::numeric_limits<std::int64_t>::max())), 0,
      0};
  const std::int64_t grain = std::max<std::int64_t>(threads.grain > 0 ? threads.grain : kQuickSortGrain, 2);
  unsigned count = std::max(threads.count, 1u);
  if (n <= grain) count = 1;
  count = static_cast<unsigned>(std::min<std::int64_t>(count, n / grain + 1));

  if (count == 1) {
    std::vector<detail::QuickRange> pending;
    pending.reserve(64);
    auto keep = [](const detail::QuickRange&) { return false; };
    detail::RangeOutcome outcome;
    detail::SortRange(a, whole, cmp, keep, pending, outcome, 1);
    return {outcome.comparisons, outcome.fellBack};
  }

  struct Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<detail::QuickRange> ranges;
    std::int64_t open = 0;  // ranges queued or being sorted
    bool failed = false;
  } queue;
  queue.ranges.push_back(whole);
  queue.open = 1;

  RunParts(count, [&](unsigned) {
    std::vector<detail::QuickRange> pending;
    pending.reserve(64);
    detail::RangeOutcome outcome;
    auto hand = [&](const detail::QuickRange& r) {
      if (r.r - r.l + 1 < grain) return false;
      {
        const std::lock_guard lock(queue.mutex);
        queue.ranges.push_back(r);
        ++queue.open;
      }
      queue.wake.notify_one();
      return true;
    };
    const auto report = [&] {
      const std::lock_guard lock(queue.mutex);
      result.comparisons += outcome.comparisons;
      result.budgetExceeded = result.budgetExceeded || outcome.fellBack;
    };
    for (;;) {
      detail::QuickRange range;
      {
        std::unique_lock lock(queue.mutex);
        queue.wake.wait(lock, [&] { return !queue.ranges.empty() || queue.open == 0 || queue.failed; });
        if (queue.failed || queue.ranges.empty()) break;
        // The oldest range is the longest: it keeps the most threads busy.
        range = queue.ranges.front();
        queue.ranges.pop_front();
      }
      try {
        detail::SortRange(a, range, cmp, hand, pending, outcome, count);
      } catch (...) {
        {
          const std::lock_guard lock(queue.mutex);
          queue.failed = true;
        }
        queue.wake.notify_all();
        report();
        throw;
      }
      bool done;
      {
        const std::lock_guard lock(queue.mutex);
        done = --queue.open == 0;
      }
      if (done) queue.wake.notify_all();
    }
    report();
  });
  return result;
}

template <class T, class Compare>
QuickSortResult QuickSort(T* a, std::int64_t n, Compare cmp) {
  return QuickSort(a, n, cmp, QuickSortBudget(n));
}

}  // namespace kelvaro
