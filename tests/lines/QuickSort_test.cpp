// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/QuickSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/lines/LiteralSort.h"

namespace kelvaro {
namespace {

// Compares the quicksort with the plain reference sort, entry by entry, so that even the
// arrangement of equal entries must agree. That holds while the comparison budget lasts; beyond it
// a merge sort takes over, and the tests check order, comparison counts and agreement between
// thread counts instead. Literal and Fast sort copies of one input, Shape builds the orders that
// are costly for a quicksort, and Tagged makes ties visible. The last tests cover comparisons that
// contradict themselves or throw.
int CompareNoCase(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // tolower is undefined for negative values other than EOF, which a plain char above 127 may
    // be; hence the cast.
    const int x = std::tolower(static_cast<unsigned char>(a[i]));
    const int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // With a common beginning the shorter string comes first, so "" sorts before everything else.
  // Strings that differ only in case return 0, and these ties reveal the steps of a sort.
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

template <class T, class Compare>
std::vector<T> Literal(std::vector<T> a, Compare cmp) {
  LiteralSort(a, cmp);
  return a;
}

// Passes neither budget nor threads, so the defaults of QuickSort apply. The list is taken by
// value and the caller's input stays as it was for the run of Literal.
template <class T, class Compare>
std::vector<T> Fast(std::vector<T> a, Compare cmp, QuickSortResult* result = nullptr) {
  const QuickSortResult r = QuickSort(a.data(), static_cast<std::int64_t>(a.size()), cmp);
  if (result != nullptr) *result = r;
  return a;
}

TEST(QuickSort, TakesTheStepsOfTheLiteralSort) {
  struct Case {
    std::vector<std::string> lines, sorted;
  };
  // Both scans stop at entries equal to the pivot and exchange them, so {"a", "A"} comes out as A,
  // a. With {"a", "A", "a"} the pivot is the middle entry: 0 and 2 change places, then 1 with
  // itself, and the list looks untouched.
  const Case cases[] = {
      {{}, {}},
      {{"x"}, {"x"}},
      {{"a", "b"}, {"a", "b"}},
      {{"a", "A"}, {"A", "a"}},
      {{"A", "a"}, {"a", "A"}},
      {{"a", "A", "a"}, {"a", "A", "a"}},
      {{"pear", "Apple", "apple", "", "Pear", "apple"}, {"", "apple", "apple", "Apple", "pear", "Pear"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.lines));
    EXPECT_EQ(Fast(c.lines, CompareNoCase), c.sorted);
    EXPECT_EQ(Literal(c.lines, CompareNoCase), c.sorted);
  }
}

TEST(QuickSort, SameResultAsTheLiteralSortOnRandomListsWithTies) {
  std::mt19937 rng(20240611);
  const std::string alphabet = "aAbB";
  for (int round = 0; round < 3000; ++round) {
    const int n = static_cast<int>(rng() % 80);
    // Lines have 0 to maxLen letters, at most 3, and only two letters differ when case is ignored.
    // That leaves at most 1 + 2 + 4 + 8 = 15 distinct values for up to 79 lines, so ties are
    // frequent.
    const int maxLen = 1 + static_cast<int>(rng() % 3);
    std::vector<std::string> lines(static_cast<std::size_t>(n));
    for (std::string& s : lines) {
      s.resize(rng() % static_cast<unsigned>(maxLen + 1));
      for (char& ch : s) ch = alphabet[rng() % alphabet.size()];
    }
    SCOPED_TRACE(::testing::PrintToString(lines));
    QuickSortResult r;
    const auto fast = Fast(lines, CompareNoCase, &r);
    ASSERT_EQ(fast, Literal(lines, CompareNoCase));
    ASSERT_FALSE(r.budgetExceeded);
  }
}

TEST(QuickSort, FewerThanTwoEntriesMakeNoComparison) {
  int calls = 0;
  // Counts through a reference, so that calls made by a copy of the lambda are counted too.
  auto counting = [&](int a, int b) {
    ++calls;
    return a - b;
  };
  EXPECT_EQ(Fast(std::vector<int>{}, counting), std::vector<int>{});
  EXPECT_EQ(Fast(std::vector<int>{4}, counting), std::vector<int>{4});
  EXPECT_EQ(calls, 0);
}

// For n = 8, "merge" is 0 1 2 3 0 1 2 3, "up then down" is 0 1 2 3 3 2 1 0 and "four sorted runs"
// is 0 1 four times. Callers pass n on as the length of the list, so n must be a multiple of 4:
// the halves and quarters round down and would leave the list shorter than n. An unknown name
// gives an empty list.
std::vector<int> Shape(const std::string& name, int n) {
  std::vector<int> v;
  if (name == "organ pipe") return Shape("up then down", n);
  if (name == "merge") {
    for (int copy = 0; copy < 2; ++copy)
      for (int i = 0; i < n / 2; ++i) v.push_back(i);
  } else if (name == "up then down") {
    for (int i = 0; i < n / 2; ++i) v.push_back(i);
    for (int i = n / 2; i-- > 0;) v.push_back(i);
  } else if (name == "sorted") {
    for (int i = 0; i < n; ++i) v.push_back(i);
  } else if (name == "reversed") {
    for (int i = n; i-- > 0;) v.push_back(i);
  } else if (name == "all equal") {
    v.assign(static_cast<std::size_t>(n), 7);
  } else if (name == "four sorted runs") {
    for (int run = 0; run < 4; ++run)
      for (int i = 0; i < n / 4; ++i) v.push_back(i);
  } else if (name == "shuffled") {
    // The remainder makes ties: 400,000 entries hold each value from 0 to 999 exactly 400 times.
    for (int i = 0; i < n; ++i) v.push_back(i % 1000);
    std::shuffle(v.begin(), v.end(), std::mt19937(7));
  }
  return v;
}

// Gives -1, 0 or 1 without a subtraction of the values, which could overflow.
int CompareInts(int a, int b) { return (a > b) - (a < b); }

TEST(QuickSort, HardShapesFinishOrdered) {
  struct Case {
    const char* shape;
    int n;
    bool budgetExceeded;
  };
  const Case cases[] = {
      {"merge", 400000, true},   {"up then down", 400000, true}, {"merge", 1000000, true},
      {"sorted", 400000, false}, {"reversed", 400000, false},    {"shuffled", 400000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shape) + " " + std::to_string(c.n));
    const std::vector<int> input = Shape(c.shape, c.n);
    std::vector<int> expected = input;
    std::sort(expected.begin(), expected.end());
    QuickSortResult r;
    EXPECT_EQ(Fast(input, CompareInts, &r), expected);
    EXPECT_EQ(r.budgetExceeded, c.budgetExceeded);
    // The count may pass the budget by 2n + 2 at most, which is 800,002 for 400,000 entries, also
    // when the sort fell back.
    EXPECT_LE(r.comparisons, QuickSortBudget(c.n) + 2 * static_cast<std::uint64_t>(c.n) + 2);
  }
}

TEST(QuickSort, HostileOrdersFallBackAfterAFewLopsidedSplits) {
  // Rather than after the whole budget: passes over almost the whole list
  // until they have cost the list's fair share, then the merge sort.
  for (const char* shape : {"organ pipe", "merge", "four sorted runs"}) {
    SCOPED_TRACE(shape);
    const int n = 400000;
    std::vector<int> values = Shape(shape, n);
    const QuickSortResult r = QuickSort(values.data(), n, CompareInts);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_TRUE(r.budgetExceeded);
    // For 400,000 entries this allows 9,600,000 comparisons on top of the fair share. The next
    // check keeps the total under a quarter of the budget, so a sort that used up its budget
    // before falling back would fail here.
    EXPECT_LE(r.comparisons, FairShare(n) + 24 * static_cast<std::uint64_t>(n));
    EXPECT_LT(r.comparisons, QuickSortBudget(n) / 4);
  }
}

TEST(QuickSort, DeepNestingWithinTheBudgetMatchesTheLiteralSort) {
  // The merge shape nests one level per entry: the literal sort recurses
  // n deep, the fast one keeps no pending range at all. Short lists stay
  // within the default budget even in this quadratic shape.
  struct Case {
    const char* shape;
    int n;
    std::uint64_t budget;
  };
  // The complement of 0 is the largest 64-bit value, a budget that 6000 entries cannot use up. The
  // two short lists get the default formula spelled out.
  const Case cases[] = {
      {"merge", 6000, ~std::uint64_t{0}},
      {"merge", 100, QuickSortBudget(100)},
      {"up then down", 100, QuickSortBudget(100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shape) + " " + std::to_string(c.n));
    const std::vector<int> input = Shape(c.shape, c.n);
    std::vector<int> fast = input;
    const QuickSortResult r = QuickSort(fast.data(), c.n, CompareInts, c.budget);
    EXPECT_FALSE(r.budgetExceeded);
    EXPECT_EQ(fast, Literal(input, CompareInts));
  }
}

TEST(QuickSort, InconsistentComparisonsStayInsideTheList) {
  std::mt19937 rng(99);
  struct Case {
    const char* name;
    int (*cmp)(const std::string&, const std::string&);
  };
  // Lambdas convert to plain function pointers only without captures, so the random one reaches
  // the generator through a static pointer.
  static std::mt19937* shared = &rng;
  // With a constant -2 the upward scan never meets an entry that stops it, and with a constant 1
  // the downward scan never does. The sort has to end such scans at the bounds of the list itself;
  // the literal sort has no such check and cannot serve as reference here.
  const Case cases[] = {
      {"always fails (-2)", [](const std::string&, const std::string&) { return -2; }},
      {"always greater", [](const std::string&, const std::string&) { return 1; }},
      {"random", [](const std::string&, const std::string&) { return static_cast<int>((*shared)() % 3) - 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int n : {2, 3, 17, 1000}) {
      // A budget of 0 hands the rest to the merge sort after the first pass.
      for (std::uint64_t budget : {QuickSortBudget(n), std::uint64_t{0}}) {
        std::vector<std::string> lines;
        lines.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) lines.push_back(std::to_string(i % 7));
        std::vector<std::string> out = lines;
        QuickSort(out.data(), n, c.cmp, budget);
        // No order is defined for such comparisons. Sorting both lists properly shows whether an
        // entry was lost or doubled.
        std::sort(out.begin(), out.end());
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(out, lines);  // still the same lines
      }
    }
  }
}

// An entry that remembers where it started, so that the arrangement of
// equal entries shows.
struct Tagged {
  int value = 0, origin = 0;
  // Equality includes origin while CompareTagged looks at value alone: two entries can tie in the
  // sort and still count as different in ASSERT_EQ.
  friend bool operator==(const Tagged&, const Tagged&) = default;
};

int CompareTagged(const Tagged& a, const Tagged& b) { return CompareInts(a.value, b.value); }

std::vector<Tagged> Tag(const std::vector<int>& values) {
  std::vector<Tagged> out;
  for (std::size_t i = 0; i < values.size(); ++i) out.push_back({values[i], static_cast<int>(i)});
  return out;
}

TEST(QuickSort, OnThreadsTakesTheStepsOfTheLiteralSort) {
  std::mt19937 rng(5);
  const std::string alphabet = "aAbBc";
  for (int round = 0; round < 400; ++round) {
    const int n = 2 + static_cast<int>(rng() % 3000);
    std::vector<std::string> lines(static_cast<std::size_t>(n));
    for (std::string& s : lines) {
      s.resize(rng() % 4);
      for (char& ch : s) ch = alphabet[rng() % alphabet.size()];
    }
    const auto expected = Literal(lines, CompareNoCase);
    // The pairs are thread count and grain. The small grains are far below most of the list
    // lengths, which go up to 3001, so that the work really can be divided.
    for (const SortThreads threads : {SortThreads(2, 2), SortThreads(3, 5), SortThreads(8, 64), SortThreads(15, 2)}) {
      SCOPED_TRACE(::testing::Message() << "n " << n << ", " << threads.count << " threads, grain " << threads.grain);
      std::vector<std::string> fast = lines;
      const QuickSortResult r = QuickSort(fast.data(), n, CompareNoCase, QuickSortBudget(n), threads);
      ASSERT_FALSE(r.budgetExceeded);
      ASSERT_EQ(fast, expected);
    }
  }
}

TEST(QuickSort, HostileShapesGiveOneResultOnAnyNumberOfThreads) {
  // The same ranges fall back to the merge sort in every run: the
  // arrangement of equal entries, the comparisons and the fallback agree.
  const char* shapes[] = {"organ pipe", "merge", "four sorted runs", "all equal", "sorted", "reversed", "shuffled"};
  for (const char* shape : shapes) {
    for (int n : {5000, 200000}) {
      const std::vector<Tagged> input = Tag(Shape(shape, n));
      std::vector<Tagged> one = input;
      // The run on one thread is the reference rather than the literal sort, whose arrangement of
      // ties need not survive a fallback.
      const QuickSortResult first = QuickSort(one.data(), n, CompareTagged, QuickSortBudget(n), 1);
      ASSERT_TRUE(std::is_sorted(one.begin(), one.end(), [](const Tagged& a, const Tagged& b) {
        return a.value < b.value;
      })) << shape;
      for (unsigned threads : {2u, 3u, 8u, 15u}) {
        // A grain of 2 hands even the shortest ranges around.
        for (std::int64_t grain : {n < 10000 ? std::int64_t{2} : std::int64_t{1000}, std::int64_t{0}}) {
          SCOPED_TRACE(::testing::Message() << shape << " " << n << ", " << threads << " threads, grain " << grain);
          std::vector<Tagged> many = input;
          const QuickSortResult r =
              QuickSort(many.data(), n, CompareTagged, QuickSortBudget(n), SortThreads(threads, grain));
          // Compares origins as well, so two equal values in exchanged places fail.
          ASSERT_EQ(many, one);
          EXPECT_EQ(r.comparisons, first.comparisons);
          EXPECT_EQ(r.budgetExceeded, first.budgetExceeded);
        }
      }
    }
  }
}

TEST(QuickSort, AComparisonThatThrowsOnAThreadEndsTheSort) {
  std::vector<int> values = Shape("shuffled", 100000);
  std::atomic<int> calls{0};
  const auto failing = [&](int a, int b) {
    // The counter is atomic because several threads compare at once. Exactly one call sees 500,000
    // and throws while the others may go on, and 100,000 shuffled entries need more comparisons
    // than that. The exception has to reach the calling thread: one that leaves a std::thread's
    // function ends the process.
    if (++calls == 500000) throw std::runtime_error("Out of memory");
    return CompareInts(a, b);
  };
  EXPECT_THROW(QuickSort(values.data(), 100000, failing, QuickSortBudget(100000), SortThreads(8, 64)),
               std::runtime_error);
}

}  // namespace
}  // namespace kelvaro
