#include "lines/SortText.h"

#include <utility>

#include "lines/WideStringList.h"

namespace kelvaro {
namespace {

// Text is a std::u16string_view or a std::u16string&&.
template <class Text>
std::u16string SortList(TWideStringList& list, Text&& text, SortOrder order, unsigned threads) {
  list.SetText(std::forward<Text>(text));
  list.Sort(threads);
  list.DeleteAdjacentCopies();
  if (order == SortOrder::Descending) {
    list.BeginUpdate();
    const std::int32_t n = list.Count();
    for (std::int32_t i = 0; i < n / 2; ++i) list.Exchange(i, n - 1 - i);
    list.EndUpdate();
  }
  return list.GetText();
}

}  // namespace

std::u16string SortText(std::u16string_view text, SortOrder order) {
  TWideStringList list;
  return SortList(list, text, order, 0);
}

std::u16string SortText(std::u16string_view text, SortOrder order, std::string_view localeName,
                        unsigned threads) {
  TWideStringList list(localeName);
  return SortList(list, text, order, threads);
}

std::u16string SortText(std::u16string&& text, SortOrder order) {
  TWideStringList list;
  return SortList(list, std::move(text), order, 0);
}

std::u16string SortText(std::u16string&& text, SortOrder order, std::string_view localeName,
                        unsigned threads) {
  TWideStringList list(localeName);
  return SortList(list, std::move(text), order, threads);
}

}  // namespace kelvaro
