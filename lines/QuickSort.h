#pragma once
// The line list's quicksort: a middle-pivot Hoare partition whose exchange
// order is part of the contract, because it decides which equal lines end
// up next to each other.
//
//   QuickSortResult r = QuickSort(items.data(), n, [](const T& x, const T& p) {
//     return Compare(x, p);  // < 0, 0 or > 0; the pivot copy is second
//   });
//
// Three things differ from the textbook recursion without changing its
// result:
// - The ranges wait on an explicit stack, smaller part first, so the depth
//   stays below log2 n. Ranges are disjoint, so the order in which they are
//   finished does not matter.
// - The comparisons are counted. Past the budget (QuickSortBudget, which
//   shuffled and sorted input stay well below) the ranges still unsorted are
//   finished by a merge sort. The order stays right; only lines that compare
//   equal may then stand in another arrangement.
// - The scans stop at the ends of their range, so an inconsistent comparison
//   (a failing collator) cannot read outside the list.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace kelvaro {

// Shuffled lists take about 1.3 n log2 n comparisons, sorted ones about
// n log2 n. The floor lets a short list (up to about 110 entries) always run
// the exact steps, even in its quadratic worst case.
inline constexpr std::uint64_t kBudgetFactor = 3;
inline constexpr std::uint64_t kBudgetFloor = 4096;

inline std::uint64_t QuickSortBudget(std::int64_t n) {
  std::uint64_t log2 = 1;
  while ((std::int64_t{1} << log2) < n) ++log2;
  return kBudgetFactor * static_cast<std::uint64_t>(n) * log2 + kBudgetFloor;
}

struct QuickSortResult {
  std::uint64_t comparisons = 0;
  bool budgetExceeded = false;  // the rest was finished by merge sort
};

namespace detail {

// A merge sort that touches only indexes inside [0, n), whatever the
// comparison answers. The first argument of every comparison is an entry of
// the list itself.
template <class T, class Compare>
void MergeSort(T* a, std::int64_t n, Compare& cmp) {
  constexpr std::int64_t kRun = 16;
  for (std::int64_t lo = 0; lo < n; lo += kRun) {
    const std::int64_t hi = std::min(lo + kRun, n);
    for (std::int64_t i = lo + 1; i < hi; ++i)
      for (std::int64_t j = i; j > lo && cmp(a[j], a[j - 1]) < 0; --j) std::swap(a[j], a[j - 1]);
  }
  if (n <= kRun) return;
  std::int64_t widest = kRun;
  while (widest * 2 < n) widest *= 2;
  std::vector<T> left(static_cast<std::size_t>(widest));
  for (std::int64_t width = kRun; width < n; width *= 2) {
    for (std::int64_t lo = 0; lo + width < n; lo += 2 * width) {
      const std::int64_t mid = lo + width, hi = std::min(lo + 2 * width, n);
      if (!(cmp(a[mid], a[mid - 1]) < 0)) continue;  // already in order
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
  }
}

}  // namespace detail

template <class T, class Compare>
QuickSortResult QuickSort(T* a, std::int64_t n, Compare cmp, std::uint64_t budget) {
  QuickSortResult result;
  if (n < 2) return result;

  struct Range {
    std::int64_t l, r;
  };
  std::vector<Range> pending;
  pending.reserve(64);
  // A local count stays in a register; stores into the list cannot alias it.
  std::uint64_t used = 0;
  auto compare = [&](const T& x, const T& p) {
    ++used;
    return cmp(x, p);
  };

  std::int64_t L = 0, R = n - 1;
  for (;;) {
    while (L < R) {
      if (used > budget) {
        result.comparisons = used;
        result.budgetExceeded = true;
        detail::MergeSort(a + L, R - L + 1, cmp);
        for (const Range& p : pending) detail::MergeSort(a + p.l, p.r - p.l + 1, cmp);
        return result;
      }
      std::int64_t I = L, J = R;
      const T P = a[L + (R - L) / 2];
      do {
        while (I < R && compare(a[I], P) < 0) ++I;
        while (J > L && compare(a[J], P) > 0) --J;
        if (I <= J) {
          std::swap(a[I], a[J]);
          ++I;
          --J;
        }
      } while (I <= J);
      const bool left = L < J, right = I < R;
      if (left && right) {
        if (J - L < R - I) {
          pending.push_back({I, R});
          R = J;
        } else {
          pending.push_back({L, J});
          L = I;
        }
      } else if (left) {
        R = J;
      } else if (right) {
        L = I;
      } else {
        break;
      }
    }
    if (pending.empty()) {
      result.comparisons = used;
      return result;
    }
    L = pending.back().l;
    R = pending.back().r;
    pending.pop_back();
  }
}

template <class T, class Compare>
QuickSortResult QuickSort(T* a, std::int64_t n, Compare cmp) {
  return QuickSort(a, n, cmp, QuickSortBudget(n));
}

}  // namespace kelvaro
