// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/SortText.h"

#include <utility>

#include "lines/LineList.h"
#include "lines/LineOrder.h"
#include "lines/SortKeys.h"

namespace kelvaro {
namespace {

// The locale a sort collates in.
std::string LocaleOf(const SortOptions& options) { return options.locale ? *options.locale : CurrentCollationLocale(); }

std::string SortUtf8(const LineLocale& locale, std::string_view utf8, SortOrder order, SortThreads threads,
                     EqualLines equal) {
  SplitText split = SplitLines(utf8, PartsFor(utf8.size()));
  const std::string_view text = utf8.substr(0, split.length);
  std::vector<LineSpan>& lines = split.lines;
  if (lines.size() >= 2) {
    if (locale.collator() != nullptr) {
      SortLinesByKeys(locale.collator(), text.data(), lines, threads, equal);
    } else if (equal == EqualLines::ByCodeUnits) {
      SortLinesByKeys(nullptr, text.data(), lines, threads, equal);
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

std::string SortUtf8Text(std::string_view utf8, const SortOptions& options) {
  return SortUtf8(LineLocale(LocaleOf(options)), utf8, options.order, options.threads, options.equalLines);
}

std::u16string SortText(std::u16string text, const SortOptions& options) {
  LineList list(LocaleOf(options));
  list.setText(std::move(text));
  list.sort(options.threads, options.equalLines);
  // Removing the copies, reversing and joining, in one pass.
  return list.distinctText(options.order == SortOrder::Descending);
}

SpannedLines SortLines(std::u16string&& text, const SortOptions& options) {
  LineList list(LocaleOf(options));
  list.setText(std::move(text));
  list.sort(options.threads, options.equalLines);
  return list.takeDistinctLines(options.order == SortOrder::Descending);
}

}  // namespace kelvaro
