#pragma once
// The line list's sort, made fast: every line gets one ICU
// sort key, computed once, and the quicksort compares keys bytewise. Keys
// compare as the collator does, and the word sort's two comparisons become
// the key of the line without U+002D and U+0027 followed by the key of the
// line as it is, so the quicksort takes exactly the steps it would take with
// CompareLines.

#include <cstdint>

#include "lines/LineSpan.h"
#include "lines/QuickSort.h"

struct UCollator;

namespace kelvaro {

// Sorts lines[0..n) of text. threads == 0 picks a number for the size of the
// list; the result does not depend on it.
QuickSortResult SortLinesByKeys(const UCollator* collator, const char16_t* text,
                                LineSpan* lines, std::int64_t n, unsigned threads);

}  // namespace kelvaro
