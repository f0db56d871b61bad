// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/SortText.h"

#include <utility>

#include "lines/LineList.h"
#include "lines/LineOrder.h"
#include "lines/SortKeys.h"

namespace kelvaro {
namespace {

// Text is a std::u16string_view or a std::u16string&&.
template <class Text>
std::u16string SortList(LineList& list, Text&& text, SortOrder order, SortThreads threads) {
  list.setText(std::forward<Text>(text));
  list.sort(threads);
  // Removing the copies, reversing and joining, in one pass.
  return list.distinctText(order == SortOrder::Descending);
}

std::string SortUtf8(const LineLocale& locale, std::string_view utf8, SortOrder order,
                     SortThreads threads) {
  SplitText split = SplitLines(utf8, PartsFor(utf8.size()));
  const std::string_view text = utf8.substr(0, split.length);
  std::vector<LineSpan>& lines = split.lines;
  if (lines.size() >= 2) {
    if (locale.collator() != nullptr) {
      SortLinesByKeys(locale.collator(), text.data(), lines, threads);
    } else {
      // No collator orders anything: the comparison never reads the lines.
      QuickSort(lines.data(), static_cast<std::int64_t>(lines.size()),
                [&locale](const LineSpan&, const LineSpan&) { return CompareLines({}, {}, locale); });
    }
  }
  // Byte-equal lines of well-formed UTF-8 are exactly the equal lines.
  return JoinLines(text, lines, {.dropCopies = true, .reversed = order == SortOrder::Descending},
                   PartsFor(text.size()));
}

}  // namespace

std::string SortUtf8Text(std::string_view utf8, SortOrder order) {
  return SortUtf8(LineLocale(CurrentCollationLocale()), utf8, order, {});
}

std::string SortUtf8Text(std::string_view utf8, SortOrder order, std::string_view localeName,
                         SortThreads threads) {
  return SortUtf8(LineLocale(localeName), utf8, order, threads);
}

std::u16string SortText(std::u16string_view text, SortOrder order) {
  LineList list;
  return SortList(list, text, order, {});
}

std::u16string SortText(std::u16string_view text, SortOrder order, std::string_view localeName,
                        SortThreads threads) {
  LineList list(localeName);
  return SortList(list, text, order, threads);
}

std::u16string SortText(std::u16string&& text, SortOrder order) {
  LineList list;
  return SortList(list, std::move(text), order, {});
}

std::u16string SortText(std::u16string&& text, SortOrder order, std::string_view localeName,
                        SortThreads threads) {
  LineList list(localeName);
  return SortList(list, std::move(text), order, threads);
}

SpannedLines SortLines(std::u16string&& text, SortOrder order) {
  LineList list;
  list.setText(std::move(text));
  list.sort();
  return list.takeDistinctLines(order == SortOrder::Descending);
}

SpannedLines SortLines(std::u16string&& text, SortOrder order, std::string_view localeName,
                       SortThreads threads) {
  LineList list(localeName);
  list.setText(std::move(text));
  list.sort(threads);
  return list.takeDistinctLines(order == SortOrder::Descending);
}

}  // namespace kelvaro
