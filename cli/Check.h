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
// OrderCheck takes a text in pieces, each of whole lines, so that a stream
// is checked in bounded memory and no further than its first offence:
//
//   OrderCheck check(SortOrder::Ascending, EqualLines::ByCodeUnits);
//   check.take(u"apple\r\npear\r\n");  // nothing
//   check.take(u"banana\r\n");         // {0, line 3, u"banana", Disorder}
//
// The comparison is the line order of the process's LC_COLLATE locale, and
// with ByCodeUnits then the code units; lines split as the line list
// splits them.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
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

class OrderCheck {
 public:
  OrderCheck(SortOrder order, EqualLines equal, unsigned threads = 0);
  // The next input begins: its lines count from 1, its first line is
  // compared with the last line of the input before.
  void nextInput();
  // The first offence among the lines of piece, which begins at a line
  // start and ends after a break (or at the input's end). The offence's
  // text is valid while piece is.
  std::optional<Offence> take(std::u16string_view piece);

 private:
  SortOrder order_;
  EqualLines equal_;
  unsigned threads_;
  std::string localeName_;
  std::size_t input_ = 0;
  bool started_ = false;
  std::size_t linesBefore_ = 0;                       // of this input's earlier pieces
  std::optional<std::u16string> before_;              // the last line so far
  std::vector<std::unique_ptr<LineLocale>> locales_;  // one for each part
};

// The line of an offence as a message shows it, in the locale's character
// set (utf8: UTF-8): controls, unpaired surrogates and what the character
// set lacks as <U+XXXX>, a byte that decoded to nothing as <xNN>.
std::string LineForMessage(std::u16string_view line, bool utf8, const std::string& charset);

std::optional<Offence> CheckLines(const std::vector<std::u16string_view>& texts, SortOrder order, EqualLines equal,
                                  unsigned threads = 0);

}  // namespace kelvaro::cli
