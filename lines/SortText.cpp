#include "lines/SortText.h"

#include <utility>

#include "lines/LineList.h"

namespace kelvaro {
namespace {

// Text is a std::u16string_view or a std::u16string&&.
template <class Text>
std::u16string SortList(LineList& list, Text&& text, SortOrder order, unsigned threads) {
  list.setText(std::forward<Text>(text));
  list.sort(threads);
  list.deleteAdjacentCopies();
  if (order == SortOrder::Descending) {
    const std::int32_t n = list.count();
    for (std::int32_t i = 0; i < n / 2; ++i) list.exchange(i, n - 1 - i);
  }
  return list.text();
}

}  // namespace

std::u16string SortText(std::u16string_view text, SortOrder order) {
  LineList list;
  return SortList(list, text, order, 0);
}

std::u16string SortText(std::u16string_view text, SortOrder order, std::string_view localeName,
                        unsigned threads) {
  LineList list(localeName);
  return SortList(list, text, order, threads);
}

std::u16string SortText(std::u16string&& text, SortOrder order) {
  LineList list;
  return SortList(list, std::move(text), order, 0);
}

std::u16string SortText(std::u16string&& text, SortOrder order, std::string_view localeName,
                        unsigned threads) {
  LineList list(localeName);
  return SortList(list, std::move(text), order, threads);
}

}  // namespace kelvaro
