// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An ordered list of UTF-16 lines: split from a text, sorted in the line
// order, joined again with CR LF after every line.
//
//   kelvaro::LineList list("de_DE.UTF-8");
//   list.setText(u"pear\r\nApple\r\napple");
//   list.sort();     // apple, Apple, pear: case variants compare equal, and
//                    // the quicksort's steps decide their arrangement
//   list.get(0);     // a copy of the first line
//   list.text();     // u"apple\r\nApple\r\npear\r\n"
//   list.get(9);     // throws ListError "List index out of bounds (9)"
//
// The lines live in one text buffer; entries are spans into it, so sorting
// and exchanging move spans and allocate nothing per line.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lines/LineOrder.h"
#include "lines/LineSpan.h"
#include "lines/LineSplit.h"
#include "lines/QuickSort.h"

namespace kelvaro {

class LineList {
 public:
  // The locale is the process's LC_COLLATE locale at this moment.
  LineList();
  explicit LineList(std::string_view localeName);

  // Replaces all entries with the lines of text. A NUL ends the text; LF, VT,
  // FF, CR, U+2028 and U+2029 each break a line, CR LF counts as one break.
  // A text past kMaxListText code units or 2^31 - 1 lines raises
  // "Out of memory" and leaves the list as it was.
  void setText(std::u16string_view text);
  // The same without a copy: the list keeps the buffer.
  void setText(std::u16string&& text);
  void setText(const char16_t* text) { setText(std::u16string_view(text)); }
  // Every line followed by CR LF, built in one allocation.
  std::u16string text() const;
  // The text the list would give after deleteAdjacentCopies, and after
  // exchanging its ends towards the middle when reversed; the list stays as
  // it is.
  std::u16string distinctText(bool reversed = false) const;
  // The lines distinctText would join, in its order, with the buffer they
  // lie in, without joining them; the list is left empty.
  SpannedLines takeDistinctLines(bool reversed = false);

  std::int32_t count() const { return static_cast<std::int32_t>(lines_.size()); }
  std::u16string get(std::int32_t index) const;
  // The line at index without a copy; valid until the list changes.
  std::u16string_view line(std::int32_t index) const;
  void erase(std::int32_t index);
  void exchange(std::int32_t index1, std::int32_t index2);

  // Orders the entries by the line comparison with the list's quicksort;
  // ByCodeUnits orders lines that compare equal by their code units.
  // SortThreads() lets the list choose; the result does not depend on it.
  QuickSortResult sort(SortThreads threads = {}, EqualLines equal = EqualLines::AsSorted);

  // Deletes every entry that is an exact copy of the one before it, as
  // deleting from the back towards the front would, in one pass.
  void deleteAdjacentCopies();

  const LineLocale& locale() const { return *locale_; }

 private:
  void checkIndex(std::int32_t index) const;
  std::u16string_view view(const LineSpan& s) const { return std::u16string_view(text_).substr(s.offset, s.length); }

  std::unique_ptr<LineLocale> locale_;
  std::u16string text_;
  std::vector<LineSpan> lines_;
};

}  // namespace kelvaro
