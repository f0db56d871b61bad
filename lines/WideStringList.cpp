/*
 * Cuts a text into lines at its breaks and keeps them as offset and length pairs into one owned
 * buffer. Sorting, swapping and deleting touch only those pairs, so the buffer keeps the
 * characters in the order they were set, and the current order lives in lines_ alone. Sort brings
 * equal lines together for DeleteAdjacentCopies, which looks at neighbours only; GetText then
 * joins what is left. Access by index goes through CheckIndex first.
 */
#include "lines/WideStringList.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "lines/ListError.h"
#include "lines/SortKeys.h"

namespace kelvaro {
namespace {

// The difference is cut back to 16 unsigned bits, so a character below LF wraps high: TAB gives 9
// - 10 = 0xFFFF, well above 3. Setting bit 0 maps U+2028 onto U+2029.
bool IsBreak(char16_t c) {
  // LF, VT, FF, CR; U+2028, U+2029.
  return static_cast<char16_t>(c - u'\n') <= u'\r' - u'\n' || (c | 1) == u'\u2029';
}

// Calls add(offset, length) for every line of text, which holds no NUL.
template <class Add>
void ForEachLine(std::u16string_view text, Add add) {
  const std::size_t n = text.size();
  std::size_t p = 0;
  while (p < n) {
    std::size_t q = p;
    while (q < n && !IsBreak(text[q])) ++q;
    add(p, q - p);
    // CR LF is stepped over as one break. For "a\r\n" this puts p at 3, equal to n, so a closing
    // break adds no empty line.
    p = q + ((q + 1 < n && text[q] == u'\r' && text[q + 1] == u'\n') ? 2 : 1);
  }
}

// The number of lines ForEachLine gives, without a branch per character.
std::size_t CountLines(std::u16string_view text) {
  if (text.empty()) return 0;
  std::size_t breaks = IsBreak(text[0]) ? 1 : 0;
  // An LF after CR counts 1 - 1 = 0: "a\r\nb" has one break, and its unfinished last line makes
  // two.
  for (std::size_t i = 1; i < text.size(); ++i)
    breaks += static_cast<std::size_t>(IsBreak(text[i])) -
              static_cast<std::size_t>(text[i] == u'\n' && text[i - 1] == u'\r');
  return breaks + (IsBreak(text.back()) ? 0 : 1);
}

}  // namespace

TWideStringList::TWideStringList() : TWideStringList(CurrentCollationLocale()) {}

TWideStringList::TWideStringList(std::string_view localeName)
    : TWideStringList(localeName, ProgramLineComparison()) {}

TWideStringList::TWideStringList(std::string_view localeName, LineComparison comparison)
    : locale_(std::make_unique<LineLocale>(localeName)), comparison_(comparison) {}

void TWideStringList::SetText(std::u16string_view text) {
  lines_.clear();
  text_.clear();
  text = text.substr(0, text.find(u'\0'));

  // Counting first lets the entries take one allocation of the exact size.
  std::size_t count = CountLines(text);
  if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw std::runtime_error("Out of memory");
  text_.assign(text);
  lines_.reserve(count);
  ForEachLine(text_, [&](std::size_t p, std::size_t n) { lines_.push_back({p, n}); });
}

std::u16string TWideStringList::GetText() const {
  std::size_t total = 0;
  for (const LineSpan& s : lines_) total += s.length + 2;
  std::u16string out(total, u'\0');
  char16_t* w = out.data();
  for (const LineSpan& s : lines_) {
    w = std::copy_n(text_.data() + s.offset, s.length, w);
    *w++ = u'\r';
    *w++ = u'\n';
  }
  return out;
}

void TWideStringList::CheckIndex(std::int32_t index) const {
  if (index < 0 || index >= Count()) throw ListError(index);
}

std::u16string TWideStringList::Get(std::int32_t index) const {
  return std::u16string(Line(index));
}

std::u16string_view TWideStringList::Line(std::int32_t index) const {
  CheckIndex(index);
  return View(lines_[static_cast<std::size_t>(index)]);
}

void TWideStringList::Delete(std::int32_t index) {
  CheckIndex(index);
  lines_.erase(lines_.begin() + index);
}

void TWideStringList::Exchange(std::int32_t index1, std::int32_t index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  std::swap(lines_[static_cast<std::size_t>(index1)], lines_[static_cast<std::size_t>(index2)]);
}

QuickSortResult TWideStringList::Sort(unsigned threads) {
  const auto n = static_cast<std::int64_t>(lines_.size());
  if (n < 2) return {};
  // Sort keys stand in for the pairwise comparison only where that is CompareLinesNT and the
  // locale has a collator; otherwise the quicksort calls comparison_ for each pair, and threads
  // plays no part.
  if (comparison_ == &CompareLinesNT && locale_->collator() != nullptr)
    return SortLinesByKeys(locale_->collator(), text_.data(), lines_.data(), n, threads);
  return QuickSort(lines_.data(), n, [this](const LineSpan& line, const LineSpan& pivot) {
    return comparison_(View(line), View(pivot), *locale_);
  });
}

void TWideStringList::DeleteAdjacentCopies() {
  const auto last = std::unique(lines_.begin(), lines_.end(),
                                [this](const LineSpan& a, const LineSpan& b) {
                                  // The lengths must agree first, since memcmp reads a.length
                                  // units from both lines.
                                  return a.length == b.length &&
                                         std::memcmp(text_.data() + a.offset,
                                                     text_.data() + b.offset,
                                                     a.length * sizeof(char16_t)) == 0;
                                });
  lines_.erase(last, lines_.end());
}

}  // namespace kelvaro
