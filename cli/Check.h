// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The check mode: whether the lines of texts stand in the sort's order,
// comparing neighbours only, in linear time and without a list of lines.
//
//   CheckLines({u"apple\r\nApple\r\npear\r\n"}, SortOrder::Ascending, EqualLines::AsSorted);
//     // nothing: lines that compare equal may stand in any arrangement
//   CheckLines({u"apple\r\nApple\r\npear\r\n"}, SortOrder::Ascending, EqualLines::ByCodeUnits);
//     // {input 0, line 2, Disorder}: in the total order Apple comes first
//   CheckLines({u"pear\r\n", u"apple"}, SortOrder::Ascending, EqualLines::AsSorted);
//     // {input 1, line 1, Disorder}: the texts' lines follow each other
//
// The comparison is the line order of the process's LC_COLLATE locale, and
// with ByCodeUnits then the code units; lines split as the line list
// splits them.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "lines/LineOrder.h"
#include "lines/SortText.h"

namespace kelvaro::cli {

struct Offence {
  enum Kind { kDisorder, kDuplicate };
  std::size_t input;         // which text
  std::size_t line;          // its line number, from 1
  std::u16string_view text;  // the line that breaks the order
  Kind kind;
};

std::optional<Offence> CheckLines(const std::vector<std::u16string_view>& texts, SortOrder order, EqualLines equal,
                                  unsigned threads = 0);

}  // namespace kelvaro::cli
