// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/LineList.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "lines/LineSplit.h"
#include "lines/ListError.h"
#include "lines/SortKeys.h"

namespace kelvaro {

LineList::LineList() : LineList(CurrentCollationLocale()) {}

LineList::LineList(std::string_view localeName) : locale_(std::make_unique<LineLocale>(localeName)) {}

void LineList::setText(std::u16string_view text) {
  // SplitLines may throw, so it finishes before either member changes. Its offsets count from the
  // start of text and stay right in text_, because the copied prefix starts at the same place.
  SplitText split = SplitLines(text, PartsFor(text.size()));
  text_.assign(text.substr(0, split.length));
  lines_ = std::move(split.lines);
}

void LineList::setText(std::u16string&& text) {
  // Split first: on an error the caller still has its text.
  SplitText split = SplitLines(text, PartsFor(text.size()));
  text_ = std::move(text);
  // Cuts off the first NUL and what follows it; no span reaches past split.length.
  text_.resize(split.length);
  lines_ = std::move(split.lines);
}

std::u16string LineList::text() const { return JoinLines(text_, lines_, {}, PartsFor(text_.size())); }

std::u16string LineList::distinctText(bool reversed) const {
  return JoinLines(text_, lines_, {.dropCopies = true, .reversed = reversed}, PartsFor(text_.size()));
}

SpannedLines LineList::takeDistinctLines(bool reversed) {
  // This compares lines through text_, so it has to run before text_ is moved out.
  KeepJoinedLines(text_, lines_, {.dropCopies = true, .reversed = reversed}, PartsFor(text_.size()));
  SpannedLines taken{std::move(text_), std::move(lines_)};
  // A moved-from string or vector holds an unspecified value; clearing both makes the list surely
  // empty.
  text_.clear();
  lines_.clear();
  return taken;
}

void LineList::checkIndex(std::int32_t index) const {
  if (index < 0 || index >= count()) throw ListError(index);
}

std::u16string LineList::get(std::int32_t index) const { return std::u16string(line(index)); }

std::u16string_view LineList::line(std::int32_t index) const {
  checkIndex(index);
  return view(lines_[static_cast<std::size_t>(index)]);
}

void LineList::erase(std::int32_t index) {
  checkIndex(index);
  // Only the span goes. Its characters stay in text_, so the offsets of the other entries remain
  // valid.
  lines_.erase(lines_.begin() + index);
}

void LineList::exchange(std::int32_t index1, std::int32_t index2) {
  checkIndex(index1);
  checkIndex(index2);
  std::swap(lines_[static_cast<std::size_t>(index1)], lines_[static_cast<std::size_t>(index2)]);
}

QuickSortResult LineList::sort(SortThreads threads, EqualLines equal) {
  const auto n = static_cast<std::int64_t>(lines_.size());
  if (n < 2) return {};
  // What remains after this branch is AsSorted without a collator. CompareLines then answers -2
  // for every pair, and the quicksort ends all the same because its scans stop at the ends of the
  // range.
  if (locale_->collator() != nullptr || equal == EqualLines::ByCodeUnits)
    return SortLinesByKeys(locale_->collator(), text_.data(), lines_, threads, equal);
  return QuickSort(lines_.data(), n, [this](const LineSpan& line, const LineSpan& pivot) {
    return CompareLines(view(line), view(pivot), *locale_);
  });
}

void LineList::deleteAdjacentCopies() {
  // Only neighbours are compared: a, a, a, b becomes a, b, while a, b, a stays. Lengths count code
  // units, hence the factor for memcmp.
  const auto last = std::unique(lines_.begin(), lines_.end(), [this](const LineSpan& a, const LineSpan& b) {
    return a.length == b.length &&
           std::memcmp(text_.data() + a.offset, text_.data() + b.offset, a.length * sizeof(char16_t)) == 0;
  });
  lines_.erase(last, lines_.end());
}

}  // namespace kelvaro
