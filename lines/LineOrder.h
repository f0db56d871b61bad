// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The line order: the one comparison of two lines that every sort uses.
//
//   kelvaro::LineLocale de("de_DE.UTF-8");      // collates as de_DE
//   kelvaro::CompareLines(u"apfel", u"Apfel", de);  //  0: case is ignored
//   kelvaro::CompareLines(u"apfel", u"äpfel", de);  // -1: accents count
//   kelvaro::CompareLines(u"co-op", u"coop", de);   // -1, and both sort
//                                                   //    before "cooper"
//
// An ICU collator of the locale with strength secondary and a word sort
// that first compares the lines with every U+002D and U+0027 left out, and
// only when they are equal that way compares them as they are. The result
// is -1, 0 or +1, and -2 when the collator is unavailable.

#include <string>
#include <string_view>

struct UCollator;

namespace kelvaro {

// The ICU collation locale for a POSIX locale name: codeset and modifier
// are dropped ("de_DE.UTF-8@euro" -> "de_DE"); "C", "POSIX" and the empty
// name give "" (ICU's root collation).
std::string IcuCollationLocale(std::string_view posixName);

// The name of the LC_COLLATE category as the process has it now
// (setlocale(LC_COLLATE, nullptr)), in ICU form as above.
std::string CurrentCollationLocale();

// A collation locale: the collator of one locale.
// Not copyable; cheap enough to make one per list.
class LineLocale {
 public:
  // An ICU or POSIX locale name, reduced by IcuCollationLocale.
  explicit LineLocale(std::string_view name);
  ~LineLocale();
  LineLocale(const LineLocale&) = delete;
  LineLocale& operator=(const LineLocale&) = delete;

  const std::string& name() const { return name_; }
  // Null when ICU could not open a collator for the locale.
  const UCollator* collator() const { return collator_; }

 private:
  std::string name_;
  UCollator* collator_ = nullptr;
};

// The program's comparison of two lines.
int CompareLines(std::u16string_view first, std::u16string_view second, const LineLocale& locale);

// What a sort does with lines that CompareLines counts as equal (case
// variants above all). AsSorted: the quicksort's steps arrange them, as
// the window's F5 does. ByCodeUnits: they go in the order of their UTF-16
// code units, which makes the order total: only exact copies are equal,
// every copy ends up next to its twin, and the result depends on nothing
// but the lines.
enum class EqualLines { AsSorted, ByCodeUnits };

// The total order: CompareLines, and on a tie the code units.
//   CompareLinesTotally(u"a", u"A", de) == 1  // 'A' (U+0041) < 'a' (U+0061)
int CompareLinesTotally(std::u16string_view first, std::u16string_view second, const LineLocale& locale);

// True for U+002D and U+0027, which the word sort leaves out first.
inline bool IsWordSortMark(char16_t c) { return c == u'-' || c == u'\''; }

}  // namespace kelvaro
