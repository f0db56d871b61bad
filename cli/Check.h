#pragma once
// The check mode: whether lines stand in the sort's order, comparing
// neighbours only, in linear time.
//
//   std::vector<std::u16string_view> lines = {u"apple", u"Apple", u"pear"};
//   FirstOffence(lines, SortOrder::Ascending);   // nothing: equal lines may
//                                                // stand in any arrangement
//   lines = {u"pear", u"apple"};
//   FirstOffence(lines, SortOrder::Ascending);   // {1, Disorder}
//
// The comparison is the line order of the process's LC_COLLATE locale.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "lines/SortText.h"

namespace kelvaro::cli {

struct Offence {
  enum Kind { Disorder, Duplicate };
  std::size_t line;  // the index of the line that breaks the order
  Kind kind;
};

std::optional<Offence> FirstOffence(const std::vector<std::u16string_view>& lines, SortOrder order,
                                    unsigned threads = 0);

}  // namespace kelvaro::cli
