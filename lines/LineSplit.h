// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Splitting a text into lines and joining lines into a text, on several
// threads for big texts; the result never depends on the number of parts.
//
//   SplitText s = SplitLines(u"a\r\nb\fc\0d", 4);
//   // s.length == 6 (the NUL ends the text), s.lines: a, b, c
//   JoinLines(text, lines, {.dropCopies = true, .reversed = true}, 4);
//   // every line followed by CR LF, last line first, an exact copy of the
//   // line before it (in list order) left out
//
// A break is LF, VT, FF, CR, U+2028 or U+2029, and CR LF counts as one.
// A text is UTF-16 or UTF-8; spans of UTF-8 count bytes, and the bytes of
// U+2028 and U+2029 belong to the break.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lines/LineSpan.h"

namespace kelvaro {

struct SplitText {
  std::size_t length = 0;  // code units (bytes) before the first NUL
  std::vector<LineSpan> lines;
};

// Throws OutOfMemory ("Out of memory") for a text past kMaxListText code units or
// 2^31 - 1 lines.
SplitText SplitLines(std::u16string_view text, unsigned parts);
SplitText SplitLines(std::string_view text, unsigned parts);

struct JoinOptions {
  bool dropCopies = false;  // leave out a line identical to the one before it
  bool reversed = false;    // the last line first
};

std::u16string JoinLines(std::u16string_view text, const std::vector<LineSpan>& lines, JoinOptions options,
                         unsigned parts);
std::string JoinLines(std::string_view text, const std::vector<LineSpan>& lines, JoinOptions options, unsigned parts);

// Leaves in lines just the lines that JoinLines would join, in the order it
// would join them.
void KeepJoinedLines(std::u16string_view text, std::vector<LineSpan>& lines, JoinOptions options, unsigned parts);
void KeepJoinedLines(std::string_view text, std::vector<LineSpan>& lines, JoinOptions options, unsigned parts);

// Lines that lie in a text of their own: what a writer needs that makes the
// bytes of the joined text itself, line by line.
struct SpannedLines {
  std::u16string text;
  std::vector<LineSpan> lines;
  std::u16string_view line(std::size_t i) const {
    return std::u16string_view(text).substr(lines[i].offset, lines[i].length);
  }
};

// The parts worth using for a text or a list of this many code units.
unsigned PartsFor(std::size_t units);

}  // namespace kelvaro
