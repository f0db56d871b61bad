// SPDX-License-Identifier: GPL-3.0-or-later
// The line list's quicksort under any comparison. The first bytes choose a
// mode and the budget, the rest gives the values (and, for the inconsistent
// modes, the answers):
//  - whatever the comparison answers, every compared item lies inside the
//    array, the pivot is one of its values, and the result is a permutation;
//  - with a consistent comparison the result is ordered, and while the
//    budget lasts it is exactly the plain middle-pivot quicksort's;
//  - with any comparison that is a function of its arguments, 2, 3, 8 and
//    15 threads give what one thread gives, down to the comparisons made
//    and the ranges that fall back, even when every range may go to another
//    thread; the second byte may shape the values into an organ pipe,
//    sorted runs or all equal values;
//  - the lines of a list sorted by a failing comparison (always -2) or by one
//    that answers at random are still exactly its lines;
//  - sorted by the line order of a German or a Japanese locale, they are
//    ordered.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lines/LineList.h"
#include "lines/LineOrder.h"
#include "lines/QuickSort.h"
#include "tests/fuzz/Check.h"
#include "tests/fuzz/FuzzText.h"

namespace {

struct Item {
  std::uint8_t key;  // what a consistent comparison looks at
  std::uint16_t id;  // tells equal keys apart
  friend bool operator==(const Item&, const Item&) = default;
};

int ByKey(const Item& x, const Item& p) { return x.key < p.key ? -1 : x.key > p.key ? 1 : 0; }

// The sort as the line list describes it, recursion and all.
void PlainQuickSort(std::vector<Item>& a, std::int64_t first, std::int64_t last) {
  std::int64_t up;
  do {
    up = first;
    std::int64_t down = last;
    const Item pivot = a[static_cast<std::size_t>((first + last) / 2)];
    do {
      while (ByKey(a[static_cast<std::size_t>(up)], pivot) < 0) ++up;
      while (ByKey(a[static_cast<std::size_t>(down)], pivot) > 0) --down;
      if (up <= down) {
        std::swap(a[static_cast<std::size_t>(up)], a[static_cast<std::size_t>(down)]);
        ++up;
        --down;
      }
    } while (up <= down);
    if (first < down) PlainQuickSort(a, first, down);
    first = up;
  } while (up < last);
}

bool SameItems(std::vector<Item> x, std::vector<Item> y) {
  auto byId = [](const Item& a, const Item& b) { return a.id < b.id; };
  std::sort(x.begin(), x.end(), byId);
  std::sort(y.begin(), y.end(), byId);
  return x == y;
}

// The value of entry i: the input byte itself, or a hostile shape of it.
std::uint8_t Shaped(int shape, const std::uint8_t* data, std::size_t i, std::size_t n) {
  switch (shape) {
    case 1:  // organ pipe
      return static_cast<std::uint8_t>(i < n / 2 ? i : n - 1 - i);
    case 2:  // two sorted runs, merged by concatenation
      return static_cast<std::uint8_t>((i % (n / 2 + 1)) * 256 / (n / 2 + 1));
    case 3:  // all equal
      return data[0];
    case 4:  // four sorted runs of the input's own values
      return static_cast<std::uint8_t>(data[i] / 64 + (i % (n / 4 + 1)) * 192 / (n / 4 + 1));
    default: return data[i];
  }
}

int Failing(std::u16string_view, std::u16string_view, const kelvaro::LineLocale&) { return -2; }

// Inconsistent, but a function of its arguments, so that threads may share it.
std::uint32_t seed = 0;
int AtRandom(std::u16string_view x, std::u16string_view p, const kelvaro::LineLocale&) {
  std::uint32_t h = seed;
  for (char16_t c : x) h = (h ^ c) * 16777619u;
  h = (h ^ 0xFFFFu) * 16777619u;
  for (char16_t c : p) h = (h ^ c) * 16777619u;
  return static_cast<int>(h % 3) - 1;
}

using Comparison = int (*)(std::u16string_view, std::u16string_view, const kelvaro::LineLocale&);

void SortLinesBy(Comparison comparison, const std::uint8_t* data, std::size_t size, const char* localeName) {
  kelvaro::LineList list(localeName);
  list.setText(fuzz::TextOf(data, size));
  std::vector<std::u16string> before;
  before.reserve(static_cast<std::size_t>(list.count()));
  for (std::int32_t i = 0; i < list.count(); ++i) before.push_back(list.get(i));
  std::vector<std::u16string> after = before;
  kelvaro::QuickSort(after.data(), static_cast<std::int64_t>(after.size()),
                     [&](const std::u16string& x, const std::u16string& p) { return comparison(x, p, list.locale()); });
  if (comparison == &kelvaro::CompareLines) {
    for (std::size_t i = 1; i < after.size(); ++i) FUZZ_CHECK(comparison(after[i - 1], after[i], list.locale()) <= 0);
  }
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  FUZZ_CHECK(before == after);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // 0 answers from the input, 1 always -2, 2 and 3 consistent, 4 to 7 a line list
  const std::uint8_t mode = data[0] % 8;
  if (mode >= 4) {
    seed = data[1];
    static constexpr Comparison kBy[] = {&Failing, &AtRandom, &kelvaro::CompareLines, &kelvaro::CompareLines};
    SortLinesBy(kBy[mode - 4], data + 2, size - 2, mode == 7 ? "ja_JP" : "de_DE");
    return 0;
  }
  const std::uint8_t budgetByte = data[1];
  data += 2;
  size -= 2;

  const std::size_t n = std::min<std::size_t>(size, 2000);
  const auto items = std::make_unique<Item[]>(n);  // exactly n, so a stray index is caught
  std::vector<Item> before(n);
  for (std::size_t i = 0; i < n; ++i)
    before[i] = items[i] =
        Item{mode >= 1 ? Shaped(budgetByte >> 5, data, i, n) : data[i], static_cast<std::uint16_t>(i)};

  const Item* first = items.get();
  const Item* last = first + n;
  std::size_t answer = 0;
  auto compare = [&](const Item& x, const Item& p) {
    FUZZ_CHECK(&x >= first && &x < last);
    FUZZ_CHECK(p.id < n && before[p.id] == p);
    switch (mode) {
      case 0: {
        const std::uint8_t a = data[answer++ % size];
        return a % 3 == 0 ? -1 : a % 3 == 1 ? 1 : 0;
      }
      case 1: return -2;
      default: return ByKey(x, p);
    }
  };

  // Mode 3 gets a small budget, so that the merge sort finishes the work.
  const std::uint64_t budget = mode == 3 ? budgetByte : kelvaro::QuickSortBudget(static_cast<std::int64_t>(n));
  const kelvaro::QuickSortResult result =
      kelvaro::QuickSort(items.get(), static_cast<std::int64_t>(n), compare, budget);

  const std::vector<Item> after(items.get(), items.get() + n);
  FUZZ_CHECK(SameItems(before, after));
  if (mode >= 1) {
    for (unsigned threads : {2u, 3u, 8u, 15u}) {
      std::vector<Item> again = before;
      const kelvaro::QuickSortResult r = kelvaro::QuickSort(
          again.data(), static_cast<std::int64_t>(n),
          [&](const Item& x, const Item& p) { return mode == 1 ? -2 : ByKey(x, p); }, budget,
          kelvaro::SortThreads(threads, 2));
      FUZZ_CHECK(again == after);
      FUZZ_CHECK(r.comparisons == result.comparisons && r.budgetExceeded == result.budgetExceeded);
    }
  }
  if (mode >= 2) {
    for (std::size_t i = 1; i < n; ++i) FUZZ_CHECK(after[i - 1].key <= after[i].key);
    if (!result.budgetExceeded && n >= 2) {
      std::vector<Item> plain = before;
      PlainQuickSort(plain, 0, static_cast<std::int64_t>(n) - 1);
      FUZZ_CHECK(plain == after);
    }
  }
  return 0;
}
