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

// The lines of utf8 in sorted order, before the copies go.
SplitText SortedUtf8Lines(const LineLocale& locale, std::string_view utf8, SortThreads threads, EqualLines equal) {
  SplitText split = SplitLines(utf8, PartsFor(utf8.size()));
  std::vector<LineSpan>& lines = split.lines;
  if (lines.size() >= 2) {
    const char* text = utf8.data();
    if (locale.collator() != nullptr) {
      SortLinesByKeys(locale.collator(), text, lines, threads, equal);
    } else if (equal == EqualLines::ByCodeUnits) {
      SortLinesByKeys(nullptr, text, lines, threads, equal);
    } else {
      // No collator orders anything: the comparison never reads the lines.
      QuickSort(lines.data(), static_cast<std::int64_t>(lines.size()),
                [&locale](const LineSpan&, const LineSpan&) { return CompareLines({}, {}, locale); });
    }
  }
  return split;
}

// Byte-equal lines of well-formed UTF-8 are exactly the equal lines.
JoinOptions DistinctJoin(SortOrder order) { return {.dropCopies = true, .reversed = order == SortOrder::Descending}; }

}  // namespace

std::string SortUtf8Text(std::string_view utf8, const SortOptions& options) {
  const SplitText split = SortedUtf8Lines(LineLocale(LocaleOf(options)), utf8, options.threads, options.equalLines);
  const std::string_view text = utf8.substr(0, split.length);
  return JoinLines(text, split.lines, DistinctJoin(options.order), PartsFor(text.size()));
}

Utf8Lines SortUtf8Lines(std::string_view utf8, const SortOptions& options) {
  SplitText split = SortedUtf8Lines(LineLocale(LocaleOf(options)), utf8, options.threads, options.equalLines);
  Utf8Lines sorted{utf8.substr(0, split.length), std::move(split.lines)};
  KeepJoinedLines(sorted.text, sorted.lines, DistinctJoin(options.order), PartsFor(sorted.text.size()));
  return sorted;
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
