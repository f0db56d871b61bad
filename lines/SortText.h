// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sort of a text: the whole of what F5 and F6 do to the editor's text.
//
//   SortText(u"pear\r\nApple\r\napple\r\n\r\nPear\r\napple")
//     == u"\r\napple\r\nApple\r\npear\r\nPear\r\n"
//   SortText(std::move(words), {.order = SortOrder::Descending, .locale = "de_DE.UTF-8"});
//   SortText(u"a\r\nA\r\na", {.equalLines = EqualLines::ByCodeUnits}) == u"A\r\na\r\n"
//
// The text is split into lines, sorted in the line order (case ignored) of
// the collation locale, by default the process's LC_COLLATE locale at the
// call (the program sets it with setlocale(LC_ALL, "") at start-up),
// cleared of every line that is an exact copy of its sorted neighbour,
// reversed for Descending and joined with CR LF after every line.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lines/LineOrder.h"
#include "lines/LineSpan.h"
#include "lines/LineSplit.h"
#include "lines/QuickSort.h"

namespace kelvaro {

enum class SortOrder { Ascending, Descending };

struct SortOptions {
  SortOrder order = SortOrder::Ascending;
  // A named collation locale ("de_DE.UTF-8"); none: the process's
  // LC_COLLATE locale at the call.
  std::optional<std::string> locale = std::nullopt;
  // SortThreads(): the list's own choice; the result is the same for every
  // number.
  SortThreads threads = {};
  // AsSorted: F5's result. ByCodeUnits: the total order, whose result holds
  // no line twice and depends on nothing but the lines.
  EqualLines equalLines = EqualLines::AsSorted;
};

// A text passed with std::move is sorted in its own buffer rather than in
// a copy: for big texts the caller no longer needs.
std::u16string SortText(std::u16string text, const SortOptions& options = {});

// The lines of SortText's result where they lie in the sorted buffer, for
// writers that make the result's bytes line by line: joined with CR LF
// after each, they are SortText's text.
SpannedLines SortLines(std::u16string&& text, const SortOptions& options = {});

// The same for a text of well-formed UTF-8, read where it lies: the result
// is the UTF-8 of SortText's result for the text the bytes hold, made
// without a UTF-16 copy of the whole.
std::string SortUtf8Text(std::string_view utf8, const SortOptions& options = {});

// The lines of SortUtf8Text's result where they lie in utf8, for writers
// that make the result's bytes line by line: joined with CR LF after each,
// they are SortUtf8Text's text. The spans count bytes of utf8, which must
// outlive them.
//
//   Utf8Lines sorted = SortUtf8Lines("b\na\nb", {.equalLines = EqualLines::ByCodeUnits});
//   sorted.line(0) == "a", sorted.line(1) == "b", sorted.lines.size() == 2
struct Utf8Lines {
  std::string_view text;
  std::vector<LineSpan> lines;
  std::string_view line(std::size_t i) const { return text.substr(lines[i].offset, lines[i].length); }
};
Utf8Lines SortUtf8Lines(std::string_view utf8, const SortOptions& options = {});

}  // namespace kelvaro
