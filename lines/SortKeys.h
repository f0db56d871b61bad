// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The line list's sort, made fast: every line gets one ICU
// sort key, computed once, and the quicksort compares keys bytewise. Keys
// compare as the collator does, and the word sort's two comparisons become
// the key of the line without U+002D and U+0027 followed by the key of the
// line as it is, so the quicksort takes exactly the steps it would take with
// CompareLines.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lines/LineOrder.h"
#include "lines/LineSpan.h"
#include "lines/QuickSort.h"

struct UCollator;

namespace kelvaro {

// Sorts the lines of text. The keys are built and the quicksort's ranges
// sorted on threads.count threads; 0 takes every core of the affinity mask
// for a long list and one thread for a short one. The result is the same for
// every number. ByCodeUnits breaks the ties of the keys by the lines' UTF-16
// code units; with it the collator may be null, and the code units alone
// order the lines.
QuickSortResult SortLinesByKeys(const UCollator* collator, const char16_t* text, std::vector<LineSpan>& lines,
                                SortThreads threads, EqualLines equal = EqualLines::AsSorted);
// The same for a text of well-formed UTF-8, whose spans count bytes: each
// line is keyed and ordered as its UTF-16 is.
QuickSortResult SortLinesByKeys(const UCollator* collator, const char* text, std::vector<LineSpan>& lines,
                                SortThreads threads, EqualLines equal = EqualLines::AsSorted);

// The same keys for one line, for orders kept outside the sort (runs on
// disk): appends to out the key of the line without its word-sort marks,
// then, only where it has marks, the key of the line as it is, each with
// its 0 terminator; nothing without a collator. Lines compare as the line
// order does by the first key, then by the second (the first where there
// is none), bytewise. scratch is the caller's, reused between calls.
//
//   std::string keys;
//   const OrderKeySizes sizes = AppendOrderKeys(collator, u"ab-c", keys, scratch);
//   // keys.substr(0, sizes.key) is the key of "abc", then sizes.markedKey bytes of "ab-c"'s
struct OrderKeySizes {
  std::uint32_t key = 0;
  std::uint32_t markedKey = 0;
};
OrderKeySizes AppendOrderKeys(const UCollator* collator, std::u16string_view line, std::string& out,
                              std::u16string& scratch);

}  // namespace kelvaro
