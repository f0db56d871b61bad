#pragma once
// The lines of a text, split as the line list splits it: LF, VT, FF, CR,
// U+2028 and U+2029 each end a line, CR LF counts as one break, and a break
// at the very end starts no further line.
//
//   std::vector<std::u16string_view> lines;
//   AppendLines(u"a\r\nb\vc", lines);   // lines == {u"a", u"b", u"c"}

#include <string_view>
#include <vector>

namespace kelvaro::cli {

inline bool IsLineBreak(char16_t c) {
  // LF, VT, FF, CR are 0A to 0D; U+2028 and U+2029 differ in the last bit.
  return static_cast<char16_t>(c - u'\n') <= 3 || (c | 1) == u'\u2029';
}

void AppendLines(std::u16string_view text, std::vector<std::u16string_view>& lines);

// The number of lines AppendLines would give.
std::size_t CountLines(std::u16string_view text);

// The lines of a text in which every line ends with CR LF and holds no
// other break, as the sort gives it.
void AppendCrLfLines(std::u16string_view text, std::vector<std::u16string_view>& lines);

}  // namespace kelvaro::cli
