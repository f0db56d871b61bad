// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sort of a text: the whole of what F5 and F6 do to the editor's text.
//
//   SortText(u"pear\r\nApple\r\napple\r\n\r\nPear\r\napple", SortOrder::Ascending)
//     == u"\r\napple\r\nApple\r\npear\r\nPear\r\n"
//
// The text is split into lines, sorted in the line order (case ignored) of
// the process's LC_COLLATE locale at the call (the program sets it with
// setlocale(LC_ALL, "") at start-up), cleared of every line that is an exact
// copy of its sorted neighbour, reversed for Descending and joined with
// CR LF after every line.

#include <string>
#include <string_view>

#include "lines/LineSplit.h"
#include "lines/QuickSort.h"

namespace kelvaro {

enum class SortOrder { Ascending, Descending };

std::u16string SortText(std::u16string_view text, SortOrder order);

// The same in a named collation locale ("de_DE.UTF-8"), with a choice of
// threads (SortThreads(): the list's own choice; the result is the same for
// every number).
std::u16string SortText(std::u16string_view text, SortOrder order, std::string_view localeName,
                        SortThreads threads = {});

// The same, sorting in the given buffer rather than in a copy: for big texts
// the caller no longer needs.
std::u16string SortText(std::u16string&& text, SortOrder order);
std::u16string SortText(std::u16string&& text, SortOrder order, std::string_view localeName,
                        SortThreads threads = {});

// The lines of SortText's result where they lie in the sorted buffer, for
// writers that make the result's bytes line by line: joined with CR LF
// after each, they are SortText's text.
SpannedLines SortLines(std::u16string&& text, SortOrder order);
SpannedLines SortLines(std::u16string&& text, SortOrder order, std::string_view localeName,
                       SortThreads threads = {});

// The same for a text of well-formed UTF-8, read where it lies: the result
// is the UTF-8 of SortText's result for the text the bytes hold, made
// without a UTF-16 copy of the whole.
std::string SortUtf8Text(std::string_view utf8, SortOrder order);
std::string SortUtf8Text(std::string_view utf8, SortOrder order, std::string_view localeName,
                         SortThreads threads = {});

// Literals take the copying road.
inline std::u16string SortText(const char16_t* text, SortOrder order) {
  return SortText(std::u16string_view(text), order);
}
inline std::u16string SortText(const char16_t* text, SortOrder order, std::string_view localeName,
                               SortThreads threads = {}) {
  return SortText(std::u16string_view(text), order, localeName, threads);
}

}  // namespace kelvaro
