#include "lines/LineList.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "lines/ListError.h"
#include "lines/SortKeys.h"

namespace kelvaro {
namespace {

bool IsBreak(char16_t c) {
  // LF, VT, FF, CR; U+2028, U+2029.
  return static_cast<char16_t>(c - u'\n') <= u'\r' - u'\n' || (c | 1) == u'\u2029';
}

// Calls add(offset, length) for every line of text, which holds no NUL.
template <class Add>
void ForEachLine(std::u16string_view text, Add add) {
  const std::size_t n = text.size();
  std::size_t start = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (!IsBreak(c)) continue;
    add(start, i - start);
    if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < n) add(start, n - start);
}

struct Extent {
  std::size_t length;  // up to the first NUL
  std::size_t lines;   // as ForEachLine gives them
};

// One pass over the text, with no branch per character but the NUL test.
// Throws when the list could not hold the lines.
Extent Measure(std::u16string_view text) {
  std::size_t breaks = 0, i = 0;
  char16_t previous = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == 0) break;
    breaks += static_cast<std::size_t>(IsBreak(c)) -
              static_cast<std::size_t>(c == u'\n' && previous == u'\r');
    previous = c;
  }
  const Extent extent{i, breaks + (i > 0 && !IsBreak(text[i - 1]) ? 1 : 0)};
  if (extent.lines > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) ||
      extent.length > kMaxListText)
    throw std::runtime_error("Out of memory");
  return extent;
}

}  // namespace

LineList::LineList() : LineList(CurrentCollationLocale()) {}

LineList::LineList(std::string_view localeName)
    : locale_(std::make_unique<LineLocale>(localeName)) {}

void LineList::setText(std::u16string_view text) {
  const Extent extent = Measure(text);
  lines_.clear();
  text_.assign(text.substr(0, extent.length));
  split(extent.lines);
}

void LineList::setText(std::u16string&& text) {
  // Measured first: on an error the caller still has its text.
  const Extent extent = Measure(text);
  lines_.clear();
  text_ = std::move(text);
  text_.resize(extent.length);
  split(extent.lines);
}

void LineList::split(std::size_t lines) {
  lines_.reserve(lines);
  // Measure has checked that every offset fits.
  ForEachLine(text_, [&](std::size_t p, std::size_t n) {
    lines_.push_back({static_cast<std::uint32_t>(p), static_cast<std::uint32_t>(n)});
  });
}

std::u16string LineList::text() const {
  std::size_t total = 0;
  for (const LineSpan& s : lines_) total += std::size_t{s.length} + 2;
  std::u16string out(total, u'\0');
  char16_t* w = out.data();
  for (const LineSpan& s : lines_) {
    w = std::copy_n(text_.data() + s.offset, s.length, w);
    *w++ = u'\r';
    *w++ = u'\n';
  }
  return out;
}

void LineList::checkIndex(std::int32_t index) const {
  if (index < 0 || index >= count()) throw ListError(index);
}

std::u16string LineList::get(std::int32_t index) const {
  return std::u16string(line(index));
}

std::u16string_view LineList::line(std::int32_t index) const {
  checkIndex(index);
  return view(lines_[static_cast<std::size_t>(index)]);
}

void LineList::erase(std::int32_t index) {
  checkIndex(index);
  lines_.erase(lines_.begin() + index);
}

void LineList::exchange(std::int32_t index1, std::int32_t index2) {
  checkIndex(index1);
  checkIndex(index2);
  std::swap(lines_[static_cast<std::size_t>(index1)], lines_[static_cast<std::size_t>(index2)]);
}

QuickSortResult LineList::sort(unsigned threads) {
  const auto n = static_cast<std::int64_t>(lines_.size());
  if (n < 2) return {};
  if (locale_->collator() != nullptr)
    return SortLinesByKeys(locale_->collator(), text_.data(), lines_.data(), n, threads);
  return QuickSort(lines_.data(), n, [this](const LineSpan& line, const LineSpan& pivot) {
    return CompareLines(view(line), view(pivot), *locale_);
  });
}

void LineList::deleteAdjacentCopies() {
  const auto last = std::unique(lines_.begin(), lines_.end(),
                                [this](const LineSpan& a, const LineSpan& b) {
                                  return a.length == b.length &&
                                         std::memcmp(text_.data() + a.offset,
                                                     text_.data() + b.offset,
                                                     a.length * sizeof(char16_t)) == 0;
                                });
  lines_.erase(last, lines_.end());
}

}  // namespace kelvaro
