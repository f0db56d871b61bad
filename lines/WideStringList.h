#pragma once
// An ordered list of UTF-16 lines: split from a text, sorted in the line
// order, joined again with CR LF after every line.
//
//   kelvaro::TWideStringList list("de_DE.UTF-8");
//   list.SetText(u"pear\r\nApple\r\napple");
//   list.Sort();     // apple, Apple, pear: case variants compare equal, and
//                    // the quicksort's steps decide their arrangement
//   list.Get(0);     // a copy of the first line
//   list.GetText();  // u"apple\r\nApple\r\npear\r\n"
//   list.Get(9);     // throws ListError "List index out of bounds (9)"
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
#include "lines/QuickSort.h"

namespace kelvaro {

class TWideStringList {
 public:
  // The locale is the process's LC_COLLATE locale at this moment.
  TWideStringList();
  explicit TWideStringList(std::string_view localeName);
  // With another comparison than the program's (the 9x road, for instance).
  TWideStringList(std::string_view localeName, LineComparison comparison);

  // Replaces all entries with the lines of text. A NUL ends the text; LF, VT,
  // FF, CR, U+2028 and U+2029 each break a line, CR LF counts as one break.
  // A text past kMaxListText code units or 2^31 - 1 lines raises
  // "Out of memory" and leaves the list as it was.
  void SetText(std::u16string_view text);
  // The same without a copy: the list keeps the buffer.
  void SetText(std::u16string&& text);
  void SetText(const char16_t* text) { SetText(std::u16string_view(text)); }
  // Every line followed by CR LF, built in one allocation.
  std::u16string GetText() const;

  std::int32_t Count() const { return static_cast<std::int32_t>(lines_.size()); }
  std::u16string Get(std::int32_t index) const;
  // The line at index without a copy; valid until the list changes.
  std::u16string_view Line(std::int32_t index) const;
  void Delete(std::int32_t index);
  void Exchange(std::int32_t index1, std::int32_t index2);

  // Orders the entries by the line comparison with the list's quicksort.
  // threads == 0 lets the list choose; the result does not depend on it.
  QuickSortResult Sort(unsigned threads = 0);

  // Deletes every entry that is an exact copy of the one before it, as
  // deleting from the back towards the front would, in one pass.
  void DeleteAdjacentCopies();

  void BeginUpdate() { ++updateDepth_; }
  void EndUpdate() { --updateDepth_; }
  std::int32_t UpdateDepth() const { return updateDepth_; }

  const LineLocale& Locale() const { return *locale_; }

 private:
  void CheckIndex(std::int32_t index) const;
  // Fills the entries from text_, which holds no NUL and has that many lines.
  void Split(std::size_t lines);
  std::u16string_view View(const LineSpan& s) const {
    return std::u16string_view(text_).substr(s.offset, s.length);
  }

  std::unique_ptr<LineLocale> locale_;
  LineComparison comparison_;
  std::u16string text_;
  std::vector<LineSpan> lines_;
  std::int32_t updateDepth_ = 0;
};

}  // namespace kelvaro
