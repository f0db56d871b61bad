// SPDX-License-Identifier: GPL-3.0-or-later
#include "lines/SortText.h"

#include <utility>

#include "lines/LineList.h"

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

}  // namespace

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
